# GoogleTest, which the suite is built on, linked as ${AUTO_PICK_GTEST}:
# the parent's own when a parent brings it first, the system's, or, where a
# cross build finds none for its target, built here for the suite alone
# from the sources that Debian's googletest package ships, as a library of
# the suite's own name. A parent that brings its own GoogleTest after the
# suite, from sources or the system, meets no target of the suite's.
find_package(Threads REQUIRED)
if(TARGET GTest::gtest)
  set(AUTO_PICK_GTEST GTest::gtest)
  return()
endif()
# A parent's GoogleTest from sources; a target named gtest that is no
# library (a custom step, say) is not GoogleTest.
if(TARGET gtest)
  get_property(type TARGET gtest PROPERTY TYPE)
  if(type MATCHES "LIBRARY$")
    set(AUTO_PICK_GTEST gtest)
    return()
  endif()
endif()
find_package(GTest QUIET)
if(GTest_FOUND)
  set(AUTO_PICK_GTEST GTest::gtest)
  return()
endif()
set(AUTO_PICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(source ${AUTO_PICK_GOOGLETEST_SOURCE}/googletest)
if(NOT EXISTS ${source}/src/gtest-all.cc)
  message(FATAL_ERROR "no GoogleTest for this target, and no sources at "
                      "${AUTO_PICK_GOOGLETEST_SOURCE} (Debian: apt-get install googletest)")
endif()
# Built with the build's flags, but its warnings are not the suite's to
# report, nor a parent's -Werror to turn into errors.
add_library(auto_pick_integration_gtest STATIC EXCLUDE_FROM_ALL ${source}/src/gtest-all.cc)
target_include_directories(auto_pick_integration_gtest SYSTEM PUBLIC ${source}/include
                           PRIVATE ${source})
target_compile_options(auto_pick_integration_gtest PRIVATE -w -Wno-error)
target_link_libraries(auto_pick_integration_gtest PUBLIC Threads::Threads)
set(AUTO_PICK_GTEST auto_pick_integration_gtest)
