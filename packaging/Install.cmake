# The installed program (cmake --install) and its Debian package (cpack -G DEB from a release
# build; scripts/build-package.sh does both steps).
#
#   <prefix>/lib/quorvel/       quorvel, quorvel-read, quorvel-decode (the window's decode helper)
#                               and ievision.so side by side, so that the plugin gate finds the
#                               plugin and the window its helper beside the program as in a build
#   <prefix>/bin/               relative links to the two programs
#   <prefix>/share/applications/quorvel.desktop, share/icons/hicolor/*/apps/quorvel.*
#   <prefix>/share/metainfo/    example.quorvel.Quorvel.metainfo.xml (AppStream, for software
#                               centres; its launchable names quorvel.desktop)
#   <prefix>/share/man/man1/    quorvel.1.gz, quorvel-read.1.gz
#   <prefix>/share/doc/quorvel/ copyright, changelog.gz
#
# The program folder is lib/quorvel whatever the platform's library folder is: the program
# knows an installed copy by that folder and then keeps its settings in the user's config folder.
include(GNUInstallDirs)
set(QUORVEL_PROGRAM_DIR lib/quorvel)
set(QUORVEL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QUORVEL_STAGED_DIR ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS quorvel quorvel-read quorvel-decode RUNTIME DESTINATION ${QUORVEL_PROGRAM_DIR})
# The plugin calls nothing of libc, so --as-needed (the package build's flags) would leave its
# libc dependency out, and a shared object without one is flagged by lintian.
# (A link option would come before the build's flags; a link item comes after them.)
target_link_libraries(ievision PRIVATE -Wl,--no-as-needed c)
# Loaded with dlopen, never run: no execute bits.
install(TARGETS ievision LIBRARY DESTINATION ${QUORVEL_PROGRAM_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The bin/ links are made in the build folder and installed as links (install keeps a link).
file(MAKE_DIRECTORY ${QUORVEL_STAGED_DIR}/bin)
foreach(program quorvel quorvel-read)
  file(CREATE_LINK ../${QUORVEL_PROGRAM_DIR}/${program} ${QUORVEL_STAGED_DIR}/bin/${program} SYMBOLIC)
  install(FILES ${QUORVEL_STAGED_DIR}/bin/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${QUORVEL_PACKAGING_DIR}/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# AppStream names the file after the component id.
install(FILES ${QUORVEL_PACKAGING_DIR}/quorvel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  RENAME example.quorvel.Quorvel.metainfo.xml)
install(FILES ${QUORVEL_PACKAGING_DIR}/icons/quorvel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${QUORVEL_PACKAGING_DIR}/icons/quorvel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quorvel.png)
endforeach()

# Manual pages and the changelog go compressed, as Debian keeps them (gzip -9n: no name, no time).
set(QUORVEL_COMPRESSED)
foreach(source quorvel.1 quorvel-read.1 changelog)
  set(compressed ${QUORVEL_STAGED_DIR}/${source}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "gzip -9n -c '${QUORVEL_PACKAGING_DIR}/${source}' > '${compressed}'"
    DEPENDS ${QUORVEL_PACKAGING_DIR}/${source} VERBATIM)
  list(APPEND QUORVEL_COMPRESSED ${compressed})
endforeach()
add_custom_target(quorvel_package_files ALL DEPENDS ${QUORVEL_COMPRESSED})
install(FILES ${QUORVEL_STAGED_DIR}/quorvel.1.gz ${QUORVEL_STAGED_DIR}/quorvel-read.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVEL_PACKAGING_DIR}/copyright ${QUORVEL_STAGED_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvel)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel maintainers")
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@quorvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ticket scanning station reading DataMatrix codes")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvel scans printed tickets on a sheet-fed SANE scanner, decodes the
DataMatrix symbol of each ticket with libdmtx, files the ticket image under its
code in a folder for the day and exports the list of codes as a text file.

The package also holds quorvel-read, which reads ticket image files from the
command line as the window reads scanned pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libdmtx is opened with dlopen at run time, where dpkg-shlibdeps can't see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdmtx0b")
# The window's captions are Thai.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-thai-tlwg")
include(CPack)
