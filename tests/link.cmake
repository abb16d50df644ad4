# The stand-in calculator speaks the link protocol on libticables' virtual cable.
pkg_check_modules(TICABLES2 REQUIRED IMPORTED_TARGET ticables2)
target_link_libraries(test_link PRIVATE PkgConfig::TICABLES2)
