# Runs one fuzz target for SECONDS over its corpus and prints its executions and coverage.
# The seeds folder (checked in) is read only; new inputs go to WORK/corpus. MAX_LEN, when given,
# is the largest input libFuzzer makes (else its default, 4 KB). A target with BOUNDS (a folder of
# seeds at its reader's bounds) spends a third of the time there first, with inputs up to
# BOUND_LEN, on a corpus of its own (WORK/bounds-corpus), so that the everyday inputs keep the
# rest of the time at full speed. The run has a temporary folder of its own, which it must leave
# empty.
file(REMOVE_RECURSE ${WORK}/tmp)
file(MAKE_DIRECTORY ${WORK}/tmp)
set(log "")
set(summary "fuzz ${NAME}:")

# One libFuzzer run; appends its figures to the summary.
function(fuzz_phase what seconds len)
  set(max_len)
  if(len)
    set(max_len -max_len=${len})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp
            ${FUZZER} -max_total_time=${seconds} -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
            ${max_len} -artifact_prefix=${WORK}/artifacts/ ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" _ "${out}")
  set(runs ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" covs "${out}")
  set(cov "no coverage line")
  if(covs)
    list(GET covs -1 cov)
  endif()
  string(REGEX MATCH "seed corpus: files: [0-9]+ min: [0-9]+b max: ([0-9]+)b" _ "${out}")
  set(text "${what}${runs} runs in ${seconds} s, ${cov} (edges, features), longest seed ${CMAKE_MATCH_1} bytes")
  if(len)
    string(APPEND text ", inputs up to ${len} bytes")
  endif()
  set(summary "${summary} ${text}" PARENT_SCOPE)
  set(log "${log}${out}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    set(failed TRUE PARENT_SCOPE)
  endif()
endfunction()

set(failed FALSE)
set(rest ${SECONDS})
if(BOUNDS)
  math(EXPR at_bounds "(${SECONDS} + 2) / 3")
  math(EXPR rest "${SECONDS} - ${at_bounds}")
  file(MAKE_DIRECTORY ${WORK}/bounds-corpus)
  fuzz_phase("at its bounds: " ${at_bounds} "${BOUND_LEN}" ${WORK}/bounds-corpus ${BOUNDS})
  string(APPEND summary ";")
endif()
if(NOT failed AND rest GREATER 0)
  fuzz_phase("" ${rest} "${MAX_LEN}" ${WORK}/corpus ${SEEDS})
endif()
file(WRITE ${WORK}/last_run.log "${log}")
file(WRITE ${WORK}/summary.txt "${summary}\n")
if(failed)
  message("${log}")
  message(FATAL_ERROR "fuzz ${NAME} found a fault; the input is in ${WORK}/artifacts/")
endif()
file(GLOB left ${WORK}/tmp/*)
if(left)
  message(FATAL_ERROR "fuzz ${NAME} left files in its temporary folder: ${left}")
endif()
message(STATUS "${summary}")
