# googletest is compiled with each build from the sources the system's package installs (a prebuilt
# library would be the host's, not the target's). Found under the system prefixes, or where
# KVT_GOOGLETEST_DIR (cache or environment) points; not finding it stops the configuration.
find_path(KVT_GOOGLETEST_DIR NAMES googletest/CMakeLists.txt
  HINTS ENV KVT_GOOGLETEST_DIR
  PATH_SUFFIXES src/googletest src/gtest
  NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder of googletest's sources (the one holding googletest/ and googlemock/)"
  REQUIRED)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KVT_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
