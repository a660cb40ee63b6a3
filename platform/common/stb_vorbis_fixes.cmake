# Fixes to Debian's stb_vorbis (1.22) for recordings made to break it, applied to a copy in the
# build tree that stb_vorbis_unit.c compiles. Each fix must match exactly once: a different
# header stops the configuration here rather than building an unguarded decoder.
set(TRIFRET_STB_VORBIS_FIXED ${CMAKE_BINARY_DIR}/generated/stb_vorbis_fixed.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${TRIFRET_STB_INCLUDE}/stb_vorbis.h ${CMAKE_CURRENT_LIST_FILE})
file(READ ${TRIFRET_STB_INCLUDE}/stb_vorbis.h trifret_vorbis_text)

macro(trifret_vorbis_fix why old new)
  string(FIND "${trifret_vorbis_text}" "${old}" first)
  string(FIND "${trifret_vorbis_text}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "stb_vorbis.h is not the one these fixes are for (${why})")
  endif()
  string(REPLACE "${old}" "${new}" trifret_vorbis_text "${trifret_vorbis_text}")
endmacro()

# A failed allocation of the comment list leaves its length set and the list null.
trifret_vorbis_fix("comment list"
  "   for (i=0; i < p->comment_list_length; ++i) {\n      setup_free(p, p->comment_list[i]);"
  "   for (i=0; p->comment_list && i < p->comment_list_length; ++i) {\n      setup_free(p, p->comment_list[i]);")

# A comment count read as negative or beyond any packet's room makes the list's size wrap.
trifret_vorbis_fix("comment count"
  "   f->comment_list_length = get32_packet(f);\n   f->comment_list = NULL;\n"
  "   f->comment_list_length = get32_packet(f);\n   f->comment_list = NULL;\n   if (f->comment_list_length < 0 || f->comment_list_length > (1 << 20)) {\n      f->comment_list_length = 0;\n      return error(f, VORBIS_invalid_setup);\n   }\n")

# A codebook's dimensions and entry count come from the file: a zero or large dimension makes
# these powers overflow an int (which traps in WebAssembly); compare them as reals instead.
trifret_vorbis_fix("lookup values"
  "   int r = (int) floor(exp((float) log((float) entries) / dim));\n   if ((int) floor(pow((float) r+1, dim)) <= entries)"
  "   if (dim <= 0 || entries <= 0) return -1;\n   int r = (int) floor(exp((float) log((float) entries) / dim));\n   if (floor(pow((float) r+1, dim)) <= entries)")
trifret_vorbis_fix("lookup values, lower bound"
  "   if ((int) floor(pow((float) r, dim)) > entries)"
  "   if (floor(pow((float) r, dim)) > entries)")

file(WRITE ${TRIFRET_STB_VORBIS_FIXED}.new "${trifret_vorbis_text}")
file(COPY_FILE ${TRIFRET_STB_VORBIS_FIXED}.new ${TRIFRET_STB_VORBIS_FIXED} ONLY_IF_DIFFERENT)
