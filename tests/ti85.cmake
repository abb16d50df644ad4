# The .85S tests read the written files back with libtifiles, and listen on
# its glib log for the checksum verdict.
pkg_check_modules(TIFILES2 REQUIRED IMPORTED_TARGET tifiles2)
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(test_ti85 PRIVATE PkgConfig::TIFILES2 PkgConfig::GLIB2)
