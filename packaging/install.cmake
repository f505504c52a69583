# A runnable program folder: DIR/Nuvik with DIR/resources beside it (the program finds its pages,
# icons and sounds there), plus a desktop entry and the program's icon under DIR/share.
# The programs the folder holds are one list: the install rule installs it and the target
# `nuvik-program-folder` builds it, so a build of that target leaves nothing for the install to miss
# (scripts/run builds it rather than naming programs itself).
set(NUVIK_PROGRAM_FOLDER_TARGETS Nuvik NuvikPages)
if(TARGET UpdateNuvik)
  list(APPEND NUVIK_PROGRAM_FOLDER_TARGETS UpdateNuvik)
endif()
install(TARGETS ${NUVIK_PROGRAM_FOLDER_TARGETS} RUNTIME DESTINATION .)
add_custom_target(nuvik-program-folder)
add_dependencies(nuvik-program-folder ${NUVIK_PROGRAM_FOLDER_TARGETS})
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
