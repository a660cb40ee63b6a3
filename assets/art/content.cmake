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

# Twins of the drawings that carry words or point at lane 1, made by assets/art/variant.cmake from
# the same drawings: in Spanish (images named "_es", texture slots 100 further on; core/texts.hpp)
# and the tutorial's prompt pointing at lane 1 where the lefty flip puts it (slots 200 further on).
set(TRIFRET_ART_TWINS
  "images/btn_play_0|images/btn_play_0_es|es"
  "images/btn_play_1|images/btn_play_1_es|es"
  "images/title|images/title_es|es"
  "images/results_bg|images/results_bg_es|es"
  "textures/slot17|textures/slot117|es"
  "textures/slot18|textures/slot118|es"
  "textures/slot17|textures/slot217|lefty"
  "textures/slot18|textures/slot218|lefty"
  "textures/slot17|textures/slot317|es_lefty"
  "textures/slot18|textures/slot318|es_lefty")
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
