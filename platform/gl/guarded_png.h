/* What the PNG reader (stb_image_unit.c) tells beyond stb_image's own interface: how much memory
   a decode held at most, and whether the picture's data ran on past what its size needs. */
#ifndef TRIFRET_GUARDED_PNG_H
#define TRIFRET_GUARDED_PNG_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most the reader held at once since the last reset, in bytes (this thread). */
size_t tf_png_peak_bytes(void);
void tf_png_reset_peak(void);
/* 1 when the last decode stopped inflating at the end of what the picture needs. */
int tf_png_had_extra_data(void);
/* How many bytes the last decode inflated. */
unsigned long long tf_png_inflated_bytes(void);

#ifdef __cplusplus
}
#endif

#endif
