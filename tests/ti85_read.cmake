# The reader's tests check it against files libtifiles writes.
if(NOT TARGET PkgConfig::TIFILES2)
  pkg_check_modules(TIFILES2 REQUIRED IMPORTED_TARGET tifiles2)
endif()
if(NOT TARGET PkgConfig::GLIB2)
  pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
endif()
target_link_libraries(test_ti85_read PRIVATE PkgConfig::TIFILES2 PkgConfig::GLIB2)
