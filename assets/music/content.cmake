# The songs' recordings and the menu clicks, made by trifret_music from each song's chart and
# style file. One command per song, so parallel builds spread the songs over the cores.
if(NOT TARGET trifret_music)
  return()
endif()
include(${CMAKE_SOURCE_DIR}/tools/music/songs.cmake)

set(_music_dir ${CMAKE_CURRENT_LIST_DIR})
set(_sounds ${TRIFRET_ASSETS_DIR}/sounds)
trifret_music_songs(_music_songs)
foreach(song ${TRIFRET_MUSIC_ROWS})
  if(NOT song IN_LIST _music_songs)
    message(STATUS "music: no chart for song ${song} yet, its recordings are not made")
  endif()
endforeach()

foreach(song ${_music_songs})
  trifret_music_song_info(${song} chart backing lead)
  string(REGEX REPLACE "\\.chart$" ".style" style ${chart})
  set(chart_file ${TRIFRET_MUSIC_CHART_DIR}/${chart})
  set(style_file ${_music_dir}/${style})
  if(NOT EXISTS ${style_file})
    message(FATAL_ERROR "music: song ${song} has no style file ${style_file}")
  endif()
  add_custom_command(
    OUTPUT ${_sounds}/slot${backing}.ogg ${_sounds}/slot${lead}.ogg
    COMMAND trifret_music --chart ${chart_file} --style ${style_file} --song ${song}
            --backing ${_sounds}/slot${backing}.ogg --lead ${_sounds}/slot${lead}.ogg
    DEPENDS trifret_music ${chart_file} ${style_file}
    COMMENT "Making the music of song ${song}"
    VERBATIM)
  list(APPEND TRIFRET_ASSET_OUTPUTS ${_sounds}/slot${backing}.ogg ${_sounds}/slot${lead}.ogg)
endforeach()

# The calibration screen's click track is the "track" click.
foreach(click play next track)
  if(click STREQUAL "play")
    set(out ${_sounds}/snd_Play.ogg)
  elseif(click STREQUAL "track")
    set(out ${_sounds}/snd_calibrar.ogg)
  else()
    set(out ${_sounds}/snd_next.ogg)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND trifret_music --click ${click} --out ${out}
    DEPENDS trifret_music
    COMMENT "Making the ${click} click"
    VERBATIM)
  list(APPEND TRIFRET_ASSET_OUTPUTS ${out})
endforeach()
