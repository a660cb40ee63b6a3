# Art: every image is an SVG under art/textures (3D textures) or art/images (menu images),
# rendered to a PNG of the same name at the size its SVG declares. The font is copied as it is.
find_program(TRIFRET_RSVG_CONVERT rsvg-convert REQUIRED)

foreach(kind textures images)
  file(GLOB TRIFRET_ART_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${kind}/*.svg)
  foreach(src ${TRIFRET_ART_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    set(dst ${TRIFRET_ASSETS_DIR}/${kind}/${name}.png)
    add_custom_command(
      OUTPUT ${dst}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TRIFRET_ASSETS_DIR}/${kind}
      COMMAND ${TRIFRET_RSVG_CONVERT} --format=png --output=${dst} ${src}
      DEPENDS ${src}
      COMMENT "Rendering ${kind}/${name}.png"
      VERBATIM)
    list(APPEND TRIFRET_ASSET_OUTPUTS ${dst})
  endforeach()
endforeach()

# Twins of the drawings that carry words, made by assets/art/variant.cmake from the same drawings
# (core/texts.hpp): the Play button in Spanish; the strips of the title's line and the results'
# heading in Spanish, drawn over the English drawings; the tutorial's prompt without its words
# (slots 100 further on), over which the game writes them in the player's language, mirrored for
# the lefty flip.
set(TRIFRET_ART_TWINS
  "images/btn_play_0|images/btn_play_0_es|es"
  "images/btn_play_1|images/btn_play_1_es|es"
  "images/title|images/title_line_es|title_line"
  "images/results_bg|images/results_heading_es|results_heading"
  "textures/slot17|textures/slot117|wordless"
  "textures/slot18|textures/slot118|wordless")
foreach(twin ${TRIFRET_ART_TWINS})
  string(REPLACE "|" ";" twin ${twin})
  list(GET twin 0 from)
  list(GET twin 1 to)
  list(GET twin 2 variant)
  get_filename_component(kind ${to} DIRECTORY)
  set(src ${CMAKE_CURRENT_LIST_DIR}/${from}.svg)
  set(svg ${CMAKE_BINARY_DIR}/art-twins/${to}.svg)
  set(dst ${TRIFRET_ASSETS_DIR}/${to}.png)
  add_custom_command(
    OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/art-twins/${kind}
            ${TRIFRET_ASSETS_DIR}/${kind}
    COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DDST=${svg} -DVARIANT=${variant} -P
            ${CMAKE_CURRENT_LIST_DIR}/variant.cmake
    COMMAND ${TRIFRET_RSVG_CONVERT} --format=png --output=${dst} ${svg}
    DEPENDS ${src} ${CMAKE_CURRENT_LIST_DIR}/variant.cmake
    COMMENT "Rendering ${to}.png"
    VERBATIM)
  list(APPEND TRIFRET_ASSET_OUTPUTS ${dst})
endforeach()

# DejaVu Sans Bold from fonts-dejavu-core, with its licence beside it.
set(TRIFRET_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(TRIFRET_FONT_LICENSE /usr/share/doc/fonts-dejavu-core/copyright)
foreach(file ${TRIFRET_FONT_SOURCE} ${TRIFRET_FONT_LICENSE})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: install the Debian package fonts-dejavu-core")
  endif()
endforeach()
foreach(pair "${TRIFRET_FONT_SOURCE}|font0.ttf" "${TRIFRET_FONT_LICENSE}|font0-LICENSE.txt")
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 src)
  list(GET pair 1 name)
  set(dst ${TRIFRET_ASSETS_DIR}/fonts/${name})
  add_custom_command(OUTPUT ${dst} COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dst} DEPENDS ${src}
                     VERBATIM)
  list(APPEND TRIFRET_ASSET_OUTPUTS ${dst})
endforeach()
