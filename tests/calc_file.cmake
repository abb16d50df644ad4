# The calculator file tests read every kind back with libtifiles.
if(NOT TARGET PkgConfig::TIFILES2)
  pkg_check_modules(TIFILES2 REQUIRED IMPORTED_TARGET tifiles2)
endif()
if(NOT TARGET PkgConfig::GLIB2)
  pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
endif()
target_link_libraries(test_calc_file PRIVATE PkgConfig::TIFILES2 PkgConfig::GLIB2)
