/* The font rasteriser and its rectangle packer, for builds without Debian's prebuilt libstb.
   Compiled without the project's warning flags. */
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
