# Runs one fuzz target for SECONDS over its corpus and prints its executions and coverage.
# The seeds folder (checked in) is read only; new inputs go to WORK/corpus.
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(WRITE ${WORK}/last_run.log "${out}")
string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" _ "${out}")
set(runs ${CMAKE_MATCH_1})
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" covs "${out}")
set(cov "no coverage line")
if(covs)
  list(GET covs -1 cov)
endif()
set(summary "fuzz ${NAME}: ${runs} runs in ${SECONDS} s, ${cov} (edges, features)")
file(WRITE ${WORK}/summary.txt "${summary}\n")
if(NOT rc EQUAL 0)
  message("${out}")
  message(FATAL_ERROR "fuzz ${NAME} found a fault; the input is in ${WORK}/artifacts/")
endif()
message(STATUS "${summary}")
