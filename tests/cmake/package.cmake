# The Debian package, installed and run in a fresh Debian 12 chroot by scripts/check-package.sh.
# Label package, outside the default run: it builds its own release package, needs root and
# the package archive that the machine's apt sources name, and takes minutes.
add_executable(package_sample_ticket EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/package/SampleTicket.cpp)
target_link_libraries(package_sample_ticket PRIVATE quorvel_testsupport)
quorvel_warnings(package_sample_ticket)

add_test(NAME check_package COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-package.sh)
set_tests_properties(check_package PROPERTIES LABELS package TIMEOUT 3600)
