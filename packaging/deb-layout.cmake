# Run by CPack on the staged files before the .deb is made. The install rules stage a program
# folder at /usr/lib/zr-nuvik; this lays it out the Debian way: the pages, pictures and sound in
# /usr/share/zr-nuvik (the program finds them there, see src/support/uPaths), the desktop entry
# and the icon under /usr/share, /usr/bin/nuvik, the copyright, changelog and manual page. The
# updater stays out: a package's folder belongs to the package manager, which brings new versions.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(program_folder "${root}${CPACK_NUVIK_PACKAGE_FOLDER}")
set(share "${root}/usr/share")
set(texts "${CPACK_NUVIK_SOURCE_DIR}/packaging/deb")
# The program and its page host process.
set(programs "${program_folder}/Nuvik" "${program_folder}/NuvikPages")
foreach(program IN LISTS programs)
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "No ${program} in the staged folder")
  endif()
endforeach()
find_program(GZIP_PROGRAM gzip REQUIRED)

file(MAKE_DIRECTORY "${share}" "${root}/usr/bin")
file(RENAME "${program_folder}/resources" "${share}/${CPACK_NUVIK_SHARE_NAME}")
if(EXISTS "${program_folder}/share")
  file(GLOB shared RELATIVE "${program_folder}/share" "${program_folder}/share/*")
  foreach(entry IN LISTS shared)
    file(RENAME "${program_folder}/share/${entry}" "${share}/${entry}")
  endforeach()
  file(REMOVE_RECURSE "${program_folder}/share")
endif()
file(REMOVE "${program_folder}/UpdateNuvik")
file(CREATE_LINK "../lib/${CPACK_NUVIK_SHARE_NAME}/Nuvik" "${root}/usr/bin/nuvik" SYMBOLIC)

# The desktop entry starts the command on the PATH.
set(NUVIK_EXEC nuvik)
configure_file("${CPACK_NUVIK_SOURCE_DIR}/packaging/zr-nuvik.desktop.in"
               "${share}/applications/zr-nuvik.desktop" @ONLY)

# gzip -9n: the best compression and no name or time stamp, so that builds are reproducible.
function(install_gzipped from to)
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${GZIP_PROGRAM}" -9n -c "${from}" OUTPUT_FILE "${to}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${from} failed: ${status}")
  endif()
endfunction()

set(doc "${share}/doc/${CPACK_NUVIK_SHARE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${texts}/copyright" "${doc}/copyright")
install_gzipped("${texts}/changelog" "${doc}/changelog.gz")
install_gzipped("${texts}/nuvik.1" "${share}/man/man1/nuvik.1.gz")
if(EXISTS "${texts}/lintian-overrides")
  file(MAKE_DIRECTORY "${share}/lintian/overrides")
  file(COPY_FILE "${texts}/lintian-overrides"
       "${share}/lintian/overrides/${CPACK_NUVIK_SHARE_NAME}")
endif()

# Whatever the builder's umask: folders 0755, files 0644, programs 0755.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/usr/*")
foreach(entry IN LISTS entries)
  list(FIND programs "${entry}" program_index)
  if(IS_SYMLINK "${entry}")
    continue()
  elseif(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  elseif(program_index GREATER_EQUAL 0)
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
message(STATUS "Package layout: ${CPACK_NUVIK_PACKAGE_FOLDER}, /usr/share/${CPACK_NUVIK_SHARE_NAME}, "
               "/usr/bin/nuvik")
