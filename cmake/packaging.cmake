# Installing and packaging for users: a stripped program whatever the build
# type, the licence beside the documentation, and a Debian package
# (`cpack -G DEB`) whose dependencies dpkg-shlibdeps works out from the
# program itself, with the libraries it opens later named by hand.

# `cmake --install` strips the installed program even without --strip; the
# build folder's copy keeps its debug information for developers.
if(CMAKE_STRIP)
  install(CODE "
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bindir}\")
      set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
    endif()
    set(program \"\$ENV{DESTDIR}\${bindir}/$<TARGET_FILE_NAME:tintcrop>\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${program}\" RESULT_VARIABLE strip_result)
    if(NOT strip_result EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${program}: \${strip_result}\")
    endif()
  ")
endif()
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(TINTCROP_PACKAGE_MAINTAINER "tintcrop developers <tintcrop@invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tintcrop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tintcrop developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "frames part of a picture as an eight-grey TI-85 string file")
set(CPACK_PACKAGE_DESCRIPTION
  "tintcrop frames a 128x64 part of a picture (PNG, JPEG, GIF, BMP, WebP or a
256-colour PCX) on screen, lets you
pan and zoom it, reduces it to eight grey levels and stores it as a TI-85
string variable file (.85S) for greyscale picture viewers on the calculator.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TINTCROP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the program opens only when a run needs them
# (base/lazy_library.h), which dpkg-shlibdeps cannot see; it adds the rest.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0, libsdl2-image-2.0-0, libheif1, libx11-6, libticalcs2-13, libticables2-8, libtifiles2-11, libglib2.0-0")
include(CPack)
