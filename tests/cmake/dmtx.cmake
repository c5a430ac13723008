# The libdmtx stand-in in three builds: complete and recording, without dmtxTimeExceeded, and
# without several entry points. Test support finds them in the build folder.
set(QUORVEL_DMTX_STANDINS
  dmtx_standin NONE
  dmtx_standin_no_time_exceeded DMTX_STANDIN_WITHOUT_TIME_EXCEEDED
  dmtx_standin_several_missing DMTX_STANDIN_WITHOUT_SEVERAL)
while(QUORVEL_DMTX_STANDINS)
  list(POP_FRONT QUORVEL_DMTX_STANDINS standin_name standin_define)
  add_library(${standin_name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/dmtx_standin/DmtxStandIn.cpp)
  set_target_properties(${standin_name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${standin_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${DMTX_INCLUDE_DIR})
  if(NOT standin_define STREQUAL "NONE")
    target_compile_definitions(${standin_name} PRIVATE ${standin_define})
  endif()
  quorvel_warnings(${standin_name})
  add_dependencies(quorvel_testsupport ${standin_name})
endwhile()
target_compile_definitions(quorvel_testsupport PUBLIC QUORVEL_DMTX_STANDIN_DIR="${CMAKE_BINARY_DIR}")


# The generated ticket set: at least 9 of 10 sharp pages in every run; at least 29 of 30,
# blurred ones among them, in the long run.
quorvel_add_test(tst_DmtxTicketSet SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dmtx_sets/DmtxTicketSet.cpp)
target_compile_definitions(tst_DmtxTicketSet PRIVATE
  QUORVEL_TICKET_SET_SUITE=DmtxTicketSet QUORVEL_TICKET_SET_SIZE=10 QUORVEL_TICKET_SET_MUST_DECODE=9 QUORVEL_TICKET_SET_BLUR=false)
quorvel_add_test(tst_DmtxTicketSetLong SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dmtx_sets/DmtxTicketSet.cpp
  LABELS long TIMEOUT 1800)
target_compile_definitions(tst_DmtxTicketSetLong PRIVATE
  QUORVEL_TICKET_SET_SUITE=DmtxTicketSetLong QUORVEL_TICKET_SET_SIZE=30 QUORVEL_TICKET_SET_MUST_DECODE=29 QUORVEL_TICKET_SET_BLUR=true)

# The damaged-symbol fuzz loop: built on request only (target dmtx_fuzz), run by hand.
add_executable(dmtx_fuzz EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/dmtx_fuzz/DmtxDamageFuzz.cpp)
target_link_libraries(dmtx_fuzz PRIVATE quorvel_testsupport)
quorvel_warnings(dmtx_fuzz)

