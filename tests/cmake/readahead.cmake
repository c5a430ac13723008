# A close that waits the whole ten seconds for a sheet read ahead that never arrives.
quorvel_add_test(tst_ReadAheadCloseWaitLong WIDGETS
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/widgets/ReadAheadCloseWait.cpp LABELS long TIMEOUT 120)
