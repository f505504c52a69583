# The Debian package (`cmake --build <build> --target package`): the program folder under
# /opt/zr-nuvik, /usr/bin/nuvik pointing at it, the desktop entry and the icon where desktops look
# for them. The program folder is not writable by users there, so the program keeps its settings
# and logs in the XDG folders and the updater leaves updating to the package manager.
if(NOT TARGET Nuvik)
  message(STATUS "The program Nuvik is not built: no Debian package")
  return()
endif()

set(NUVIK_PACKAGE_FOLDER /opt/zr-nuvik)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zr-nuvik)
set(CPACK_PACKAGE_VENDOR "ZR")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nuvik (누리보) notification client")
set(CPACK_PACKAGE_DESCRIPTION
    "Signs in to the ZR server, receives its notifications and shows them in a popup window "
    "and the message list, from the tray.")
set(CPACK_PACKAGE_CONTACT "ZR Nuvik developers <nuvik@zr.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

# The install rules lay out a program folder at the install prefix with share/ inside it; the
# package installs that folder as a whole and moves share/ out to /usr/share (deb-layout.cmake).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${NUVIK_PACKAGE_FOLDER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${NUVIK_PACKAGE_FOLDER})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-layout.cmake)
set(CPACK_NUVIK_PACKAGE_FOLDER ${NUVIK_PACKAGE_FOLDER})

# The Korean fonts the pages are set in; the libraries come from dpkg-shlibdeps when it is there,
# else from this list of what the program and the updater load.
set(NUVIK_FONT_DEPENDS "fonts-nanum | fonts-noto-cjk")
find_program(NUVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NUVIK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${NUVIK_FONT_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libgtk-3-0, libwebkit2gtk-4.1-0, libcanberra0, libdbusmenu-gtk3-4, libcurl4, libzip4, "
      "libssl3, libglib2.0-0, libsqlite3-0, ${NUVIK_FONT_DEPENDS}")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

include(CPack)
