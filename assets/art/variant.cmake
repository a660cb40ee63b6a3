# Makes a twin of a drawing, run with `cmake -P`: -DSRC=drawing.svg -DDST=twin.svg -DVARIANT=...
#   es        its words in Spanish (the game's other language, core/texts.hpp)
#   wordless  without its words (the game draws them itself, in the player's language)
#   title_line / results_heading   in Spanish, and only the strip that holds its words, to be drawn
#             over the English drawing (a whole twin would weigh as much as the drawing)
cmake_minimum_required(VERSION 3.25)

file(READ ${SRC} text)
if(VARIANT STREQUAL "wordless")
  string(REGEX REPLACE "<text[^>]*>[^<]*</text>" "" text "${text}")
else()
  if(text MATCHES ">PLAY<")
    # A letter longer: a little smaller, clear of the triangle.
    string(REPLACE "x=\"138\" y=\"56\"" "x=\"144\" y=\"55\"" text "${text}")
    string(REPLACE "font-size=\"38\"" "font-size=\"33\"" text "${text}")
    string(REPLACE ">PLAY<" ">JUGAR<" text "${text}")
  endif()
  string(REPLACE ">THREE LANES · TWELVE SONGS<" ">TRES CARRILES · DOCE CANCIONES<" text "${text}")
  string(REPLACE "letter-spacing=\"4\"" "letter-spacing=\"2\"" text "${text}")
  if(text MATCHES ">RESULTS<")
    string(REPLACE "font-size=\"64\"" "font-size=\"50\"" text "${text}")
    string(REPLACE ">RESULTS<" ">RESULTADOS<" text "${text}")
  endif()
endif()
# The strips: the same drawing seen through a window on its words.
if(VARIANT STREQUAL "title_line")
  string(REPLACE "width=\"480\" height=\"800\" viewBox=\"0 0 480 800\""
                 "width=\"480\" height=\"30\" viewBox=\"0 262 480 30\"" text "${text}")
elseif(VARIANT STREQUAL "results_heading")
  string(REPLACE "width=\"480\" height=\"800\" viewBox=\"0 0 480 800\""
                 "width=\"480\" height=\"100\" viewBox=\"0 40 480 100\"" text "${text}")
endif()
file(WRITE ${DST} "${text}")
