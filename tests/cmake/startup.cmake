# The start-up tests copy the real program and a plugin look-alike without its entry point
# (ievision_noentry, defined with the gate's own tests; a dependency may be named before it is)
# and file the sample tickets the build makes.
if(TARGET tst_Startup)
  add_dependencies(tst_Startup ievision_noentry samples)
endif()
