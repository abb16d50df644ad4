# A malloc that fails for one size, preloaded into the program by the tests
# of its "no memory" paths.
add_library(failmalloc MODULE ${CMAKE_CURRENT_SOURCE_DIR}/failmalloc.c)
set_target_properties(failmalloc PROPERTIES PREFIX "" LINKER_LANGUAGE C)
foreach(name test_program test_picture_runs)
  if(TARGET ${name})
    add_dependencies(${name} failmalloc)
    target_compile_definitions(${name} PRIVATE FAILMALLOC_PATH="$<TARGET_FILE:failmalloc>")
  endif()
endforeach()
