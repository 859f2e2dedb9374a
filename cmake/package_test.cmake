# Installs this build to an empty prefix and packs it, checks that the
# install holds exactly the suite, its runner, its CMake package and the README, then
# checks the archive as a user meets it (package_check.cmake).
#
# cmake -DBUILD_DIR= -DWORK_DIR= -DSUITE= -DRUNNER= -DVORN= -DPACKAGE= -DARCHIVE= -DBUILD_TYPE=
#       -DREADME= -DIMPORTS_TOOL= -DWINDOWS= [-DEMULATOR=] -P package_test.cmake

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/release_contents.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
release_contents(expected ${SUITE} ${RUNNER} ${BUILD_TYPE})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  fail("cmake --install failed: ${rc}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/prefix
     ${WORK_DIR}/prefix/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  fail("the install holds '${installed}', not exactly '${expected}'")
endif()

execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK_DIR}/cpack
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(ARCHIVE ${WORK_DIR}/cpack/${PACKAGE}${ARCHIVE})
if(NOT rc EQUAL 0 OR NOT EXISTS ${ARCHIVE})
  fail("cpack made no ${ARCHIVE}: ${out}")
endif()
if(out MATCHES "[Ww]arning")
  fail("cpack warned making ${ARCHIVE}:\n${out}")
endif()

set(cpack_dir ${WORK_DIR})
set(WORK_DIR ${WORK_DIR}/check)
include(${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)
file(REMOVE_RECURSE ${cpack_dir})
