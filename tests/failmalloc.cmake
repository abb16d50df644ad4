# A malloc that fails for one size, preloaded into the program by test_program.
add_library(failmalloc MODULE ${CMAKE_CURRENT_SOURCE_DIR}/failmalloc.c)
set_target_properties(failmalloc PROPERTIES PREFIX "" LINKER_LANGUAGE C)
if(TARGET test_program)
  add_dependencies(test_program failmalloc)
  target_compile_definitions(test_program PRIVATE FAILMALLOC_PATH="$<TARGET_FILE:failmalloc>")
endif()
