# Random operator runs: RapidCheck's stateful commands over the operator's session. The default
# build runs a few short cases; the `long` one runs many more and longer ones.
find_package(rapidcheck REQUIRED)
target_link_libraries(tst_RandomOperatorRuns PRIVATE rapidcheck)
quorvel_add_test(tst_RandomOperatorRunsLong
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_RandomOperatorRuns.cpp LABELS long TIMEOUT 3600)
target_link_libraries(tst_RandomOperatorRunsLong PRIVATE rapidcheck)
target_compile_definitions(tst_RandomOperatorRunsLong PRIVATE
  QUORVEL_RANDOM_RUNS_CASES=60 QUORVEL_RANDOM_RUNS_SIZE=30
  QUORVEL_RANDOM_RUNS_SUITE=RandomOperatorRunsLong)
