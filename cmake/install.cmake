# Install rules, the CMake package, the pkg-config file and the Debian
# package.  Included from the top-level CMakeLists.txt once every target
# exists.
#
#   cmake --install build --prefix /opt/tabload
#   cpack --config build/CPackConfig.cmake -G DEB
include(CMakePackageConfigHelpers)

# Fixed folders below the prefix, the same in every install and in the
# Debian package, so the paths the man pages name always hold.
set(TABDB_INSTALL_BINDIR bin)
set(TABDB_INSTALL_LIBDIR lib)
set(TABDB_INSTALL_INCLUDEDIR include)
set(TABDB_INSTALL_MANDIR share/man)
set(TABDB_INSTALL_DOCDIR share/doc/tabload)
set(TABDB_INSTALL_PCDIR ${TABDB_INSTALL_LIBDIR}/pkgconfig)
set(TABDB_INSTALL_CMAKEDIR ${TABDB_INSTALL_LIBDIR}/cmake/tabdb)

# ---- Programs -----------------------------------------------------------------
install(TARGETS tabload tabdump RUNTIME DESTINATION ${TABDB_INSTALL_BINDIR})

# ---- Library and its CMake package ------------------------------------------------
# tabdb::tabdb is the shared library: what C programmers expect of -ltabdb,
# and it brings the C++ runtime along by itself.  tabdb::tabdb_static is
# there for programs that want no run-time dependency.
set_target_properties(tabdb_shared PROPERTIES EXPORT_NAME tabdb)
set_target_properties(tabdb_static PROPERTIES EXPORT_NAME tabdb_static)
# The static library is C++ inside: a program that links it, from C too,
# needs the C++ runtime it was built against (pkg-config: Libs.private).
target_link_libraries(tabdb_static INTERFACE $<INSTALL_INTERFACE:stdc++> $<INSTALL_INTERFACE:m>)
install(TARGETS tabdb_shared tabdb_static EXPORT tabdbTargets
  LIBRARY DESTINATION ${TABDB_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${TABDB_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${TABDB_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/tabdb.h DESTINATION ${TABDB_INSTALL_INCLUDEDIR})

install(EXPORT tabdbTargets NAMESPACE tabdb:: DESTINATION ${TABDB_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tabdbConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tabdbConfig.cmake
  INSTALL_DESTINATION ${TABDB_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tabdbConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tabdbConfig.cmake ${PROJECT_BINARY_DIR}/tabdbConfigVersion.cmake
  DESTINATION ${TABDB_INSTALL_CMAKEDIR})

# ---- pkg-config -----------------------------------------------------------------
file(RELATIVE_PATH TABDB_PC_TO_PREFIX /prefix/${TABDB_INSTALL_PCDIR} /prefix)
string(REGEX REPLACE "/$" "" TABDB_PC_TO_PREFIX "${TABDB_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tabdb.pc.in ${PROJECT_BINARY_DIR}/tabdb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tabdb.pc DESTINATION ${TABDB_INSTALL_PCDIR})

# ---- Manual pages and documents -----------------------------------------------------
set(TABDB_MAN_PAGES
  ${PROJECT_SOURCE_DIR}/man/tabload.1
  ${PROJECT_SOURCE_DIR}/man/tabdump.1
  ${PROJECT_SOURCE_DIR}/man/tabdb.3)
foreach(page IN LISTS TABDB_MAN_PAGES)
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  install(FILES ${page} DESTINATION ${TABDB_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TABDB_INSTALL_DOCDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TABDB_INSTALL_DOCDIR} RENAME copyright)
endif()

# ---- Debian package ------------------------------------------------------------------
set(CPACK_PACKAGE_NAME tabload)
set(CPACK_PACKAGE_VENDOR Quillfen)
set(CPACK_PACKAGE_CONTACT "Quillfen <tabload@quillfen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert delimited text to dBASE tables and back")
set(CPACK_PACKAGE_DESCRIPTION
  "tabload loads a delimited text file (CSV) into a new or existing dBASE III table; \
tabdump writes a table's records or field list back out as delimited text. \
The package also holds the tabdb library they are built on (shared and static), \
its C header, its pkg-config file, its CMake package and the manual pages.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
