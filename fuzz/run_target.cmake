# Runs one fuzz target for SECONDS over its corpus and prints its executions and coverage.
# The seeds folder (checked in) is read only; new inputs go to WORK/corpus. MAX_LEN, when given,
# is the largest input libFuzzer makes. The run has a temporary folder of its own, which it must
# leave empty.
set(max_len)
if(MAX_LEN)
  set(max_len -max_len=${MAX_LEN})
endif()
file(REMOVE_RECURSE ${WORK}/tmp)
file(MAKE_DIRECTORY ${WORK}/tmp)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp
          ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
          ${max_len} -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(WRITE ${WORK}/last_run.log "${out}")
string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" _ "${out}")
set(runs ${CMAKE_MATCH_1})
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" covs "${out}")
set(cov "no coverage line")
if(covs)
  list(GET covs -1 cov)
endif()
string(REGEX MATCH "seed corpus: files: [0-9]+ min: [0-9]+b max: ([0-9]+)b" _ "${out}")
set(longest "${CMAKE_MATCH_1}")
set(summary "fuzz ${NAME}: ${runs} runs in ${SECONDS} s, ${cov} (edges, features), longest seed ${longest} bytes")
if(MAX_LEN)
  string(APPEND summary ", inputs up to ${MAX_LEN} bytes")
endif()
file(WRITE ${WORK}/summary.txt "${summary}\n")
if(NOT rc EQUAL 0)
  message("${out}")
  message(FATAL_ERROR "fuzz ${NAME} found a fault; the input is in ${WORK}/artifacts/")
endif()
file(GLOB left ${WORK}/tmp/*)
if(left)
  message(FATAL_ERROR "fuzz ${NAME} left files in its temporary folder: ${left}")
endif()
message(STATUS "${summary}")
