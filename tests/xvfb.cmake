# The real-window tests use the Xvfb harness.
foreach(name test_xvfb_window test_xvfb_program test_one_framing test_x11_errors)
  if(TARGET ${name})
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/xvfb.cpp)
  endif()
endforeach()
# The X error test makes its own requests on the server (libX11, found
# with the window's code).
if(TARGET test_x11_errors AND TARGET PkgConfig::X11)
  target_link_libraries(test_x11_errors PRIVATE PkgConfig::X11)
  target_compile_definitions(test_x11_errors PRIVATE TINTCROP_HAVE_X11)
endif()
