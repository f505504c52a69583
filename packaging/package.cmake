# The Debian package (`cmake --build <build> --target package`): the program in /usr/lib/zr-nuvik,
# its pages, pictures and sound in /usr/share/zr-nuvik, /usr/bin/nuvik, the desktop entry, the
# icon, the copyright, changelog and manual page (deb-layout.cmake). Users cannot write there, so
# the program keeps its settings and logs in the XDG folders; the updater is not packaged, since
# new versions come through the package manager.
if(NOT TARGET Nuvik)
  message(STATUS "The program Nuvik is not built: no Debian package")
  return()
endif()

set(NUVIK_PACKAGE_NAME zr-nuvik)
set(NUVIK_PACKAGE_FOLDER /usr/lib/${NUVIK_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NUVIK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "ZR")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nuvik (누리보) desktop notifier for the ZR notification server")
# Paragraphs of lines within 80 columns; CPack indents them for the control file.
file(READ ${CMAKE_CURRENT_LIST_DIR}/deb/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT "ZR Nuvik developers <nuvik@zr.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

# The install rules lay out a program folder at the install prefix with share/ inside it;
# deb-layout.cmake turns the staged folder into the Debian layout.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${NUVIK_PACKAGE_FOLDER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${NUVIK_PACKAGE_FOLDER})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-layout.cmake)
set(CPACK_NUVIK_PACKAGE_FOLDER ${NUVIK_PACKAGE_FOLDER})
set(CPACK_NUVIK_SHARE_NAME ${NUVIK_PACKAGE_NAME})
set(CPACK_NUVIK_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# The Korean fonts the pages are set in, and a colour emoji font for messages that carry emoji;
# the libraries come from dpkg-shlibdeps when it is there, else from this list of what the
# program loads.
set(NUVIK_FONT_DEPENDS "fonts-nanum | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
find_program(NUVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NUVIK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${NUVIK_FONT_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libgtk-3-0, libwebkit2gtk-4.1-0, libcanberra0, libdbusmenu-gtk3-4, libcurl4, "
      "libglib2.0-0, libsqlite3-0, ${NUVIK_FONT_DEPENDS}")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()

include(CPack)
