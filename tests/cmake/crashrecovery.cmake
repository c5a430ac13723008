# The crash-recovery test feeds the sample tickets the build makes to the real program.
if(TARGET tst_CrashRecovery)
  add_dependencies(tst_CrashRecovery samples)
endif()
