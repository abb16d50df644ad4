# The calculator file tests read what is written back with libtifiles (the
# .85S tests also listen on its glib log for the checksum verdict).
pkg_check_modules(TIFILES2 REQUIRED IMPORTED_TARGET tifiles2)
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
foreach(name test_ti85 test_ti85_read test_calc_file)
  target_link_libraries(${name} PRIVATE PkgConfig::TIFILES2 PkgConfig::GLIB2)
endforeach()
