# Run by CPack on the staged files before the .deb is made: the desktop entry and icons go from
# the program folder's share/ to /usr/share, and /usr/bin/nuvik points at the program.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(program_folder "${root}${CPACK_NUVIK_PACKAGE_FOLDER}")
if(NOT EXISTS "${program_folder}/Nuvik")
  message(FATAL_ERROR "No program in the staged folder ${program_folder}")
endif()

if(EXISTS "${program_folder}/share")
  file(MAKE_DIRECTORY "${root}/usr")
  file(RENAME "${program_folder}/share" "${root}/usr/share")
endif()
file(MAKE_DIRECTORY "${root}/usr/bin")
file(CREATE_LINK "${CPACK_NUVIK_PACKAGE_FOLDER}/Nuvik" "${root}/usr/bin/nuvik" SYMBOLIC)
message(STATUS "Package layout: ${CPACK_NUVIK_PACKAGE_FOLDER}, /usr/bin/nuvik, /usr/share")
