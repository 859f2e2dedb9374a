# cmake -DCASE_TEST=<test name> -DCASE_COMMAND=<command list>
#       [-DHOOK_FILE=<hook> -DHOOK_SOURCES=<list>] -P run_case.cmake
#
# Runs one case's command for its CTest test, its output and status passed
# through. The command comes as a list in a variable: CMake takes words of
# its own (-L, -D ...) from anywhere on its command line, an emulator's
# among them. A GTEST_OUTPUT of the ctest run names one report for the whole
# run, which each case's test would overwrite (or, for a folder, race the
# others for a free name): each test writes its own report instead, named
# after the test, in the folder given or beside the file given. A hook
# target older than one of the sources the build compiles for it
# (HOOK_SOURCES lists them, after its source folder and the extensions the
# build compiles) is the program of a build that failed or never ran: the
# case fails without testing it.
cmake_minimum_required(VERSION 3.25)

if(NOT CASE_COMMAND OR NOT DEFINED CASE_TEST)
  message(FATAL_ERROR "usage: cmake -DCASE_TEST=<test name> -DCASE_COMMAND=<command list> "
                      "[-DHOOK_FILE=<hook> -DHOOK_SOURCES=<list>] -P run_case.cmake")
endif()

# A missing hook is the case's to report.
if(DEFINED HOOK_SOURCES AND EXISTS "${HOOK_FILE}")
  file(STRINGS ${HOOK_SOURCES} sources)
  list(POP_FRONT sources folder compiled)
  string(REPLACE "|" ";" compiled "${compiled}")
  foreach(source IN LISTS sources)
    cmake_path(GET source EXTENSION LAST_ONLY extension)
    string(REGEX REPLACE "^\\." "" extension "${extension}")
    if(NOT extension IN_LIST compiled)
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}")
    # Strictly newer: a coarse clock may give both the same time.
    if(EXISTS "${source}" AND "${source}" IS_NEWER_THAN "${HOOK_FILE}"
       AND NOT "${HOOK_FILE}" IS_NEWER_THAN "${source}")
      message(FATAL_ERROR "vorn is older than its sources: ${source} changed after ${HOOK_FILE} "
                          "was built (did its build fail?); build it again")
    endif()
  endforeach()
endif()

if(DEFINED ENV{GTEST_OUTPUT} AND "$ENV{GTEST_OUTPUT}" MATCHES "^(xml|json)(:(.*))?$")
  set(format ${CMAKE_MATCH_1})
  set(given "${CMAKE_MATCH_3}")
  # A test's name may hold what a file name may not (a NAME_PREFIX with a
  # slash, say).
  string(REGEX REPLACE "[^A-Za-z0-9._+-]" "_" report "${CASE_TEST}")
  if(given STREQUAL "")
    # GoogleTest's own default, in the working folder.
    set(given test_detail.${format})
  endif()
  if(given MATCHES "[/\\\\]$")
    set(ENV{GTEST_OUTPUT} "${format}:${given}${report}.${format}")
  else()
    string(REGEX MATCH "^(.*[/\\\\])?([^/\\\\]*)$" parts "${given}")
    set(folder "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    set(extension "")
    if(file MATCHES "^(.+)(\\.[^.]*)$")
      set(file "${CMAKE_MATCH_1}")
      set(extension "${CMAKE_MATCH_2}")
    endif()
    set(ENV{GTEST_OUTPUT} "${format}:${folder}${file}-${report}${extension}")
  endif()
endif()

execute_process(COMMAND ${CASE_COMMAND} RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  # CTest reads a failure from the status; what ended the run (a signal, a
  # program that could not start) is said here, as the status shows it.
  message(FATAL_ERROR "${CASE_TEST}: the suite ended with: ${status}")
endif()
