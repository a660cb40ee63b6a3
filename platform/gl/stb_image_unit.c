/* The PNG reader and writer, compiled without the project's warning flags. The reader is Debian's
   stb_image with the fixes of stb_image_fixes.cmake (it inflates no more than a picture needs),
   and every allocation it makes is counted, so that its peak can be measured. */
#include <stddef.h>
#include <stdlib.h>

#include "platform/gl/guarded_png.h"

typedef union tf_png_block {
  size_t size;
  max_align_t align;
} tf_png_block;

static _Thread_local size_t tf_png_live, tf_png_peak;

static void* tf_png_malloc(size_t n) {
  tf_png_block* b = (tf_png_block*)malloc(sizeof(tf_png_block) + n);
  if (!b) return NULL;
  b->size = n;
  tf_png_live += n;
  if (tf_png_live > tf_png_peak) tf_png_peak = tf_png_live;
  return b + 1;
}

static void tf_png_free(void* p) {
  if (!p) return;
  tf_png_block* b = (tf_png_block*)p - 1;
  tf_png_live -= b->size;
  free(b);
}

static void* tf_png_realloc(void* p, size_t n) {
  if (!p) return tf_png_malloc(n);
  tf_png_block* b = (tf_png_block*)p - 1;
  const size_t old = b->size;
  tf_png_block* q = (tf_png_block*)realloc(b, sizeof(tf_png_block) + n);
  if (!q) return NULL;
  q->size = n;
  tf_png_live += n - old;
  if (tf_png_live > tf_png_peak) tf_png_peak = tf_png_live;
  return q + 1;
}

#define STBI_MALLOC(n) tf_png_malloc(n)
#define STBI_REALLOC(p, n) tf_png_realloc(p, n)
#define STBI_FREE(p) tf_png_free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image_fixed.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

size_t tf_png_peak_bytes(void) {
  return tf_png_peak;
}
void tf_png_reset_peak(void) {
  tf_png_peak = tf_png_live;
}
int tf_png_had_extra_data(void) {
  return tf_png_extra;
}
unsigned long long tf_png_inflated_bytes(void) {
  return tf_png_inflated;
}
