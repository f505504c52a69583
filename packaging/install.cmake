# A runnable program folder: DIR/Nuvik with DIR/resources beside it (the program finds its pages,
# icons and sounds there), plus a desktop entry and the program's icon under DIR/share.
install(TARGETS Nuvik RUNTIME DESTINATION .)
if(TARGET UpdateNuvik)
  install(TARGETS UpdateNuvik RUNTIME DESTINATION .)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION resources)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/nuvik.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME zr-nuvik.svg)
# The entry names the installed program by its absolute path, known only at install time.
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  get_filename_component(program \"\${CMAKE_INSTALL_PREFIX}/Nuvik\" ABSOLUTE)
  set(NUVIK_EXEC \"\\\"\${program}\\\"\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/zr-nuvik.desktop.in\"
                 \"\${prefix}/share/applications/zr-nuvik.desktop\" @ONLY)
  message(STATUS \"Installing: \${prefix}/share/applications/zr-nuvik.desktop\")
")
