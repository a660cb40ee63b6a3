# Fixes to Debian's stb_image (2.27) for PNG files made to exhaust memory, applied to a copy in the
# build tree that stb_image_unit.c compiles. Each fix must match exactly once: a different header
# stops the configuration here rather than building an unbounded decoder.
set(TRIFRET_STB_IMAGE_FIXED ${CMAKE_BINARY_DIR}/generated/stb_image_fixed.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${TRIFRET_STB_INCLUDE}/stb_image.h ${CMAKE_CURRENT_LIST_FILE})
file(READ ${TRIFRET_STB_INCLUDE}/stb_image.h trifret_image_text)

macro(trifret_image_fix why old new)
  string(FIND "${trifret_image_text}" "${old}" first)
  string(FIND "${trifret_image_text}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "stb_image.h is not the one these fixes are for (${why})")
  endif()
  string(REPLACE "${old}" "${new}" trifret_image_text "${trifret_image_text}")
endmacro()

# The inflater may be bounded: it then grows its buffer as it goes, never past what the picture
# needs plus the slack that one step beginning before that end may run into, and it stops at the
# first step that begins past that end.
trifret_image_fix("bounded inflater"
  "   int   z_expandable;\n"
  "   int   z_expandable;\n   int   tf_bounded, tf_full;\n   unsigned int tf_need, tf_cap;\n")
trifret_image_fix("inflater start"
  "   a->z_expandable = exp;\n"
  "   a->z_expandable = exp;\n   a->tf_bounded = a->tf_full = 0;\n")
trifret_image_fix("inflater stop"
  "   if (!z->z_expandable) return stbi__err(\"output buffer limit\",\"Corrupt PNG\");"
  "   if (z->tf_bounded) {
      unsigned int at = (unsigned int) (zout - z->zout_start), cap = z->tf_cap;
      if (at >= z->tf_need) {
         z->tf_full = 1;
         return 0;
      }
      if (at + (unsigned) n > cap) {
         while (at + (unsigned) n > cap)
            cap = cap > (z->tf_need + TF_PNG_SLACK) / 2 ? z->tf_need + TF_PNG_SLACK : cap * 2;
         q = (char *) STBI_REALLOC_SIZED(z->zout_start, z->tf_cap, cap);
         if (q == NULL) return stbi__err(\"outofmem\", \"Out of memory\");
         z->zout_start = q;
         z->zout = q + at;
         z->tf_cap = cap;
      }
      z->zout_end = z->zout_start + (cap < z->tf_need ? cap : z->tf_need);
      return 1;
   }
   if (!z->z_expandable) return stbi__err(\"output buffer limit\",\"Corrupt PNG\");")
trifret_image_fix("slack"
  "static int stbi__zexpand(stbi__zbuf *z, char *zout, int n)"
  "#define TF_PNG_SLACK 65536u  /* the longest inflate step: a stored block */\n\nstatic int stbi__zexpand(stbi__zbuf *z, char *zout, int n)")

# What the image's rows hold, filter bytes included (pass by pass when interlaced), is all that is
# inflated: a small file of zeros that says 1024 x 1024 no longer inflates to a gigabyte.
trifret_image_fix("inflate to the image's size"
  "#define STBI__PNG_TYPE(a,b,c,d)"
  "static _Thread_local int tf_png_extra;
static _Thread_local unsigned long long tf_png_inflated;

static unsigned long long tf_png_need(stbi__uint32 w, stbi__uint32 h, int n, int depth, int interlace)
{
   static const int xorig[] = { 0,4,0,2,0,1,0 }, yorig[] = { 0,0,4,0,2,0,1 };
   static const int xspc[] = { 8,8,4,4,2,2,1 }, yspc[] = { 8,8,8,4,4,2,2 };
   unsigned long long need = 0;
   int p;
   if (!interlace) return ((((unsigned long long) n * w * depth + 7) >> 3) + 1) * h;
   for (p = 0; p < 7; ++p) {
      unsigned long long x = ((unsigned long long) w + xspc[p] - 1 - xorig[p]) / xspc[p];
      unsigned long long y = ((unsigned long long) h + yspc[p] - 1 - yorig[p]) / yspc[p];
      if (x && y) need += ((((unsigned long long) n * x * depth + 7) >> 3) + 1) * y;
   }
   return need;
}

static stbi_uc *tf_png_inflate(stbi_uc *data, stbi__uint32 len, unsigned long long need, int parse_header, stbi__uint32 *out_len)
{
   stbi__zbuf a;
   unsigned long long cap = (unsigned long long) len * 4 + 16384;
   char *p;
   tf_png_extra = 0;
   tf_png_inflated = 0;
   if (need == 0 || need > 0x7fffffff - TF_PNG_SLACK) return stbi__errpuc(\"too large\", \"Corrupt PNG\");
   if (cap > need + TF_PNG_SLACK) cap = need + TF_PNG_SLACK;
   p = (char *) stbi__malloc((size_t) cap);
   if (p == NULL) return stbi__errpuc(\"outofmem\", \"Out of memory\");
   a.zbuffer = data;
   a.zbuffer_end = data + len;
   a.zout_start = a.zout = p;
   a.zout_end = p + (cap < need ? cap : need);
   a.z_expandable = 1;
   a.tf_bounded = 1;
   a.tf_full = 0;
   a.tf_need = (unsigned int) need;
   a.tf_cap = (unsigned int) cap;
   if (!stbi__parse_zlib(&a, parse_header) && !a.tf_full) {
      tf_png_inflated = (unsigned long long) (a.zout - a.zout_start);
      STBI_FREE(a.zout_start);
      return NULL;
   }
   tf_png_inflated = (unsigned long long) (a.zout - a.zout_start);
   /* fewer rows than the picture has: refused before its pixels are allocated */
   if ((unsigned long long) (a.zout - a.zout_start) < need) {
      STBI_FREE(a.zout_start);
      return stbi__errpuc(\"not enough pixels\", \"Corrupt PNG\");
   }
   tf_png_extra = a.tf_full || (unsigned long long) (a.zout - a.zout_start) > need;
   *out_len = (stbi__uint32) need;
   return (stbi_uc *) a.zout_start;
}

#define STBI__PNG_TYPE(a,b,c,d)")
trifret_image_fix("inflate call"
  "            raw_len = bpl * s->img_y * s->img_n /* pixels */ + s->img_y /* filter mode per row */;
            z->expanded = (stbi_uc *) stbi_zlib_decode_malloc_guesssize_headerflag((char *) z->idata, ioff, raw_len, (int *) &raw_len, !is_iphone);"
  "            STBI_NOTUSED(bpl);
            z->expanded = tf_png_inflate(z->idata, ioff, tf_png_need(s->img_x, s->img_y, s->img_n, z->depth, interlace), !is_iphone, &raw_len);")

# An image-data chunk is read whole before it is inflated: its length cannot be more than what is
# left of the file (an 8 KB file said 2 GiB), and an empty one adds nothing (its copy was
# memcpy(NULL, ..., 0)).
trifret_image_fix("image data chunk"
  "            if ((int)(ioff + c.length) < (int)ioff) return 0;\n"
  "            if ((int)(ioff + c.length) < (int)ioff) return 0;\n            if (!s->io.read && c.length > (stbi__uint32) (s->img_buffer_end - s->img_buffer)) return stbi__err(\"outofdata\",\"Corrupt PNG\");\n            if (c.length == 0) break;\n")

file(WRITE ${TRIFRET_STB_IMAGE_FIXED}.new "${trifret_image_text}")
file(COPY_FILE ${TRIFRET_STB_IMAGE_FIXED}.new ${TRIFRET_STB_IMAGE_FIXED} ONLY_IF_DIFFERENT)
