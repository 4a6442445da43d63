# Removes every file the last `cmake --install` of a build directory put
# down, as listed in its install manifest, under the same DESTDIR; then the
# package's own doc directory once it is empty.  Other directories stay:
# they may be shared.
#   [DESTDIR=...] cmake -DMANIFEST=build/install_manifest.txt -DDOCDIR=share/doc/zonegen -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest at ${MANIFEST}: nothing was installed from this build directory")
endif()
file(STRINGS "${MANIFEST}" installed_files)
foreach(installed IN LISTS installed_files)
  set(path "$ENV{DESTDIR}${installed}")
  if(NOT IS_SYMLINK "${path}" AND NOT EXISTS "${path}")
    message(STATUS "Already gone: ${path}")
    continue()
  endif()
  message(STATUS "Removing ${path}")
  file(REMOVE "${path}")
  if(NOT IS_SYMLINK "${path}" AND EXISTS "${path}")
    message(FATAL_ERROR "Could not remove ${path}")
  endif()
  get_filename_component(directory "${path}" DIRECTORY)
  file(GLOB left "${directory}/*")
  if(DOCDIR AND directory MATCHES "/${DOCDIR}$" AND NOT left)
    file(REMOVE_RECURSE "${directory}")
    message(STATUS "Removing ${directory}")
  endif()
endforeach()
