# Packs the source archive as a release does and checks it as a parent
# meets it: the SHA-256 file beside it is the archive's, and it holds
# exactly the repository's files under one folder, none of a build or of
# the checkout itself.
#
# cmake -DBUILD_DIR= -DWORK_DIR= -DSOURCE_DIR= -DPACKAGE= -DGIT= -P source_package_test.cmake

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackSourceConfig.cmake
                        -B ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(archive ${WORK_DIR}/${PACKAGE}.tar.gz)
if(NOT rc EQUAL 0 OR NOT EXISTS ${archive} OR NOT EXISTS ${archive}.sha256)
  fail("cpack made no ${archive} with its SHA-256 file: ${out}")
endif()

file(SHA256 ${archive} hash)
file(READ ${archive}.sha256 said)
if(NOT said STREQUAL "${hash}  ${PACKAGE}.tar.gz\n")
  fail("the SHA-256 file says '${said}', not the archive's ${hash}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive}
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("cannot list ${archive}: ${out}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(held "")
foreach(entry IN LISTS listing)
  if(NOT entry MATCHES "^${PACKAGE}/")
    fail("${archive} holds '${entry}' outside its folder ${PACKAGE}/")
  endif()
  if(NOT entry MATCHES "/$")
    string(REGEX REPLACE "^${PACKAGE}/" "" entry "${entry}")
    list(APPEND held "${entry}")
  endif()
endforeach()
list(SORT held)

execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files
                RESULT_VARIABLE rc OUTPUT_VARIABLE tracked ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("git ls-files failed: ${out}")
endif()
string(REGEX REPLACE "\n$" "" tracked "${tracked}")
string(REPLACE "\n" ";" tracked "${tracked}")
list(SORT tracked)
if(NOT held STREQUAL tracked)
  set(extra ${held})
  list(REMOVE_ITEM extra ${tracked})
  set(missing ${tracked})
  list(REMOVE_ITEM missing ${held})
  fail("${archive} is not the repository's files: it also holds '${extra}' and lacks '${missing}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
