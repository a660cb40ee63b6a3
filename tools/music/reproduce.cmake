# Makes a song's recordings again into a scratch folder and compares them byte for byte with
# the ones the build made: the same sources must always give the same files.
# cmake -DGENERATOR=... -DCHART=... -DSTYLE=... -DSONG=... -DBACKING=... -DLEAD=... -DSCRATCH=...
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(
  COMMAND ${GENERATOR} --chart ${CHART} --style ${STYLE} --song ${SONG}
          --backing ${SCRATCH}/backing.ogg --lead ${SCRATCH}/lead.ogg
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "trifret_music failed: ${result}")
endif()
foreach(pair "${BACKING}|backing.ogg" "${LEAD}|lead.ogg")
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 built)
  list(GET pair 1 again)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${built} ${SCRATCH}/${again}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${built} differs from a second run")
  endif()
endforeach()
message(STATUS "song ${SONG}: both recordings identical on a second run")
