/* The font rasteriser and its rectangle packer, compiled without the project's warning flags.
   The game checks a font (font_check.cpp) before handing it over. The rasteriser's debugging
   asserts are off in every build, as in a release build: a case it has not implemented (a
   character map format, a component placed by point numbers) then reads as nothing drawn
   rather than stopping the game. */
#define STBTT_assert(x) ((void)0)
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
