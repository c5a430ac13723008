# The sample tickets' test reads the set the build made.
if(TARGET tst_SampleTickets)
  add_dependencies(tst_SampleTickets samples)
endif()
