# The song rows as the build sees them, read from songs/catalogue.hpp so the table lives in one
# place: song number, backing slot, lead slot and chart file of each row.
set(TRIFRET_MUSIC_CHART_DIR ${CMAKE_SOURCE_DIR}/assets/charts CACHE PATH
  "Folder the music is generated from (the committed charts unless told otherwise)")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/songs/catalogue.hpp)
file(READ ${CMAKE_SOURCE_DIR}/songs/catalogue.hpp _trifret_catalogue)
string(REGEX MATCHALL
  "\\{[ ]*[0-9]+,[ ]*[0-9]+,[ ]*[0-9]+,[ ]*[0-9]+,[^,]+,[^,]+,[^,]+,[ ]*\"[^\"]+\\.chart\""
  _trifret_rows "${_trifret_catalogue}")
set(TRIFRET_MUSIC_ROWS "")
foreach(row ${_trifret_rows})
  string(REGEX MATCH
    "\\{[ ]*([0-9]+),[ ]*[0-9]+,[ ]*([0-9]+),[ ]*([0-9]+),[^,]+,[^,]+,[^,]+,[ ]*\"([^\"]+)\"" _ ${row})
  set(song ${CMAKE_MATCH_1})
  foreach(slot 2 3)
    set(value ${CMAKE_MATCH_${slot}})
    if(value LESS 10)
      set(value 0${value})
    endif()
    set(_slot${slot} ${value})
  endforeach()
  set(TRIFRET_MUSIC_${song}_BACKING ${_slot2})
  set(TRIFRET_MUSIC_${song}_LEAD ${_slot3})
  set(TRIFRET_MUSIC_${song}_CHART ${CMAKE_MATCH_4})
  list(APPEND TRIFRET_MUSIC_ROWS ${song})
endforeach()
list(LENGTH TRIFRET_MUSIC_ROWS _trifret_count)
if(_trifret_count EQUAL 0)
  message(FATAL_ERROR "songs.cmake: no song rows found in songs/catalogue.hpp")
endif()

# Songs whose chart is present, so their recordings can be made.
function(trifret_music_songs out)
  set(found "")
  foreach(song ${TRIFRET_MUSIC_ROWS})
    if(EXISTS ${TRIFRET_MUSIC_CHART_DIR}/${TRIFRET_MUSIC_${song}_CHART})
      list(APPEND found ${song})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(trifret_music_song_info song chart_var backing_var lead_var)
  set(${chart_var} ${TRIFRET_MUSIC_${song}_CHART} PARENT_SCOPE)
  set(${backing_var} ${TRIFRET_MUSIC_${song}_BACKING} PARENT_SCOPE)
  set(${lead_var} ${TRIFRET_MUSIC_${song}_LEAD} PARENT_SCOPE)
endfunction()
