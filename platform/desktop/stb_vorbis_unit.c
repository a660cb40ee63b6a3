/* The Vorbis decoder, for builds without Debian's prebuilt libstb. Compiled without the
   project's warning flags. */
#include <stb_vorbis.h>
