# Makes a twin of a drawing, run with `cmake -P`: -DSRC=drawing.svg -DDST=twin.svg -DVARIANT=...
#   es      its words in Spanish (the game's other language, core/texts.hpp)
#   lefty   the tutorial prompt's arrow and ring on the right, where lefty puts lane 1
#   es_lefty both
cmake_minimum_required(VERSION 3.25)

file(READ ${SRC} text)
if(VARIANT MATCHES "es")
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
  string(REPLACE ">TAP THE<" ">TOCA EL<" text "${text}")
  string(REPLACE ">RED BUTTON<" ">BOTÓN ROJO<" text "${text}")
endif()
if(VARIANT MATCHES "lefty")
  string(REPLACE "<path id=\"arrow\" " "<path id=\"arrow\" transform=\"matrix(-1 0 0 1 480 0)\" "
                 text "${text}")
  string(REPLACE "<path id=\"head\" " "<path id=\"head\" transform=\"matrix(-1 0 0 1 480 0)\" "
                 text "${text}")
  string(REPLACE "cx=\"65\"" "cx=\"415\"" text "${text}")
endif()
file(WRITE ${DST} "${text}")
