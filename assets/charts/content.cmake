# Charts are committed data: copied as they are.
file(GLOB TRIFRET_CHART_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.chart)
foreach(src ${TRIFRET_CHART_FILES})
  get_filename_component(name ${src} NAME)
  set(dst ${TRIFRET_ASSETS_DIR}/charts/${name})
  add_custom_command(OUTPUT ${dst} COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dst} DEPENDS ${src})
  list(APPEND TRIFRET_ASSET_OUTPUTS ${dst})
endforeach()
