/* The single-file Vorbis decoder, compiled on its own without the project's warning flags. */
#include <stb/stb_vorbis.h>
