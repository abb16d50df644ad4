# The real-window tests use the Xvfb harness.
foreach(name test_xvfb_window test_xvfb_program test_one_framing)
  if(TARGET ${name})
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/xvfb.cpp)
  endif()
endforeach()
