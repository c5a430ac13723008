# The vision-plugin gate's tests: a library that looks like the plugin but lacks its entry, and
# a probe that runs the gate in a child process with a library search path of the test's own.
add_library(ievision_noentry MODULE ${CMAKE_CURRENT_SOURCE_DIR}/modules/IevisionNoEntry.cpp)
set_target_properties(ievision_noentry PROPERTIES PREFIX "" SUFFIX ".so")
quorvel_warnings(ievision_noentry)

add_executable(vision_gate_probe ${CMAKE_CURRENT_SOURCE_DIR}/modules/VisionGateProbe.cpp)
target_link_libraries(vision_gate_probe PRIVATE quorvel_app)
quorvel_warnings(vision_gate_probe)

if(TARGET tst_VisionPlugin)
  add_dependencies(tst_VisionPlugin ievision_noentry vision_gate_probe)
endif()
