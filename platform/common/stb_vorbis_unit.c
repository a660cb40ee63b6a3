/* The Vorbis decoder, compiled here for every build (so the sanitizer build instruments it and
   the browser build decodes the same way), without the project's warning flags, and guarded
   against recordings made to break it. stb_vorbis_fixes.cmake mends Debian's copy where a
   crafted file makes it read or free what it must not; this unit adds:
   - every allocation is zero-filled, so a failed open never frees a pointer it did not set;
   - no allocation is larger than any real recording needs (a crafted header asks for ~2^64);
   - what a failed open allocated and did not free is freed here (it leaked ~6.5 KB a file).
   The game opens recordings only through tf_vorbis_open_*. */
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <alloca.h>
#endif

#include "platform/common/guarded_vorbis.h"

/* A header before every block: its size, and its place on the list of the open under way. */
typedef union tf_block {
  struct {
    union tf_block *prev, *next;
    size_t size;
  } h;
  max_align_t align;
} tf_block;

static _Thread_local tf_block *tf_open_list;
static _Thread_local int tf_opening;

static void tf_unlink(tf_block *b) {
  if (b->h.prev == b) return; /* on no list */
  if (b->h.prev) {
    b->h.prev->h.next = b->h.next;
  } else {
    tf_open_list = b->h.next;
  }
  if (b->h.next) b->h.next->h.prev = b->h.prev;
  b->h.prev = b->h.next = b;
}

static void *tf_vorbis_malloc(size_t n) {
  if (n == 0 || n > TF_VORBIS_MAX_ALLOC) return NULL;
  tf_block *b = (tf_block *)calloc(1, sizeof(tf_block) + n);
  if (!b) return NULL;
  b->h.size = n;
  if (tf_opening) {
    b->h.prev = NULL;
    b->h.next = tf_open_list;
    if (tf_open_list) tf_open_list->h.prev = b;
    tf_open_list = b;
  } else {
    b->h.prev = b->h.next = b;
  }
  return b + 1;
}

static void tf_vorbis_free(void *p) {
  if (!p) return;
  tf_block *b = (tf_block *)p - 1;
  tf_unlink(b);
  free(b);
}

static void *tf_vorbis_realloc(void *p, size_t n) {
  if (!p) return tf_vorbis_malloc(n);
  void *q = tf_vorbis_malloc(n);
  if (!q) return NULL;
  const size_t old = ((tf_block *)p - 1)->h.size;
  memcpy(q, p, old < n ? old : n);
  tf_vorbis_free(p);
  return q;
}

#define malloc(n) tf_vorbis_malloc(n)
#define free(p) tf_vorbis_free(p)
#define realloc(p, n) tf_vorbis_realloc(p, n)
#include "stb_vorbis_fixed.h"
#undef malloc
#undef free
#undef realloc

static void tf_open_begin(void) {
  tf_opening = 1;
  tf_open_list = NULL;
}

static stb_vorbis *tf_open_end(stb_vorbis *v) {
  tf_opening = 0;
  while (tf_open_list) {
    tf_block *b = tf_open_list;
    tf_unlink(b);
    if (!v) free(b); /* what the failed open left behind */
  }
  return v;
}

stb_vorbis *tf_vorbis_open_filename(const char *path, int *error) {
  tf_open_begin();
  return tf_open_end(stb_vorbis_open_filename(path, error, NULL));
}

stb_vorbis *tf_vorbis_open_memory(const unsigned char *data, int len, int *error) {
  tf_open_begin();
  return tf_open_end(stb_vorbis_open_memory(data, len, error, NULL));
}
