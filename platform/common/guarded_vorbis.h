/* Opening recordings with the guarded Vorbis decoder (stb_vorbis_unit.c); the rest of the
   decoder's interface is stb_vorbis's own. */
#ifndef TRIFRET_GUARDED_VORBIS_H
#define TRIFRET_GUARDED_VORBIS_H

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

/* Larger than any allocation the decoder makes for a real recording. */
#define TF_VORBIS_MAX_ALLOC (16u << 20)

#ifdef __cplusplus
extern "C" {
#endif

/* NULL (with the decoder's error code) when the file is not a recording it can play. */
stb_vorbis *tf_vorbis_open_filename(const char *path, int *error);
stb_vorbis *tf_vorbis_open_memory(const unsigned char *data, int len, int *error);

#ifdef __cplusplus
}
#endif

#endif
