# The include rules of the house, run as a test: a game folder sees the platform only through its
# seam headers (platform/<facility>.hpp), never a backend's header, and a backend never includes
# the game. Only the composition root (app/) puts the two together.
#   cmake -DROOT=<source folder> -P tools/check_includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P check_includes.cmake")
endif()
set(game_folders core gameplay songs stage screens store ads)
string(REPLACE ";" "|" game_alternatives "${game_folders}")
set(broken "")

# Lines that include a header below some folder of platform/ (a backend's), from a game folder.
foreach(folder ${game_folders})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.hpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/[^\">]*/")
    foreach(line ${lines})
      file(RELATIVE_PATH name ${ROOT} ${file})
      list(APPEND broken "${name}: ${line} (a game folder includes the seams, platform/*.hpp)")
    endforeach()
  endforeach()
endforeach()

# Lines that include a game header, from the platform.
file(GLOB_RECURSE files ${ROOT}/platform/*.cpp ${ROOT}/platform/*.hpp ${ROOT}/platform/*.c
     ${ROOT}/platform/*.h)
foreach(file ${files})
  file(STRINGS ${file} lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${game_alternatives}|app)/")
  foreach(line ${lines})
    file(RELATIVE_PATH name ${ROOT} ${file})
    list(APPEND broken "${name}: ${line} (a backend never includes the game)")
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n" text)
  message(FATAL_ERROR "include rules broken:\n${text}")
endif()
