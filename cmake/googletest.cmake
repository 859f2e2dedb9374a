# GoogleTest, which the suite is built on: the parent's own when a parent
# brings it, the system's, or, where a cross build finds none for its
# target, built here from the sources that Debian's googletest package
# ships. Its options are set for that build alone, never in the cache.
if(TARGET GTest::gtest)
  return()
endif()
if(TARGET gtest)
  add_library(GTest::gtest ALIAS gtest)
  return()
endif()
find_package(GTest QUIET)
if(GTest_FOUND)
  return()
endif()
set(AUTO_PICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${AUTO_PICK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest for this target, and no sources at "
                      "${AUTO_PICK_GOOGLETEST_SOURCE} (Debian: apt-get install googletest)")
endif()
# Built with the build's flags, but its warnings are not the build's to
# turn into errors; its option() calls take plain variables (policy
# CMP0077) instead of writing its defaults into the cache. All of it holds
# within this function, which the sources' folder takes its settings from.
function(autopick_add_googletest)
  foreach(flags CMAKE_CXX_FLAGS CMAKE_C_FLAGS)
    string(REGEX REPLACE "(^| )-Werror( |$)" " " ${flags} "${${flags}}")
  endforeach()
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${AUTO_PICK_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
endfunction()
autopick_add_googletest()
if(NOT TARGET GTest::gtest)  # older sources name it gtest alone
  add_library(GTest::gtest ALIAS gtest)
endif()
