# The headless reader's tests run the built reader.
if(TARGET tst_HeadlessReader AND TARGET quorvel-read)
  add_dependencies(tst_HeadlessReader quorvel-read)
endif()
# The second look's tests run the built reader too.
if(TARGET tst_SecondLook AND TARGET quorvel-read)
  add_dependencies(tst_SecondLook quorvel-read)
endif()
# The decode helper's tests run the built helper.
if(TARGET tst_ProcessDecodeRunner AND TARGET quorvel-decode)
  add_dependencies(tst_ProcessDecodeRunner quorvel-decode)
endif()
