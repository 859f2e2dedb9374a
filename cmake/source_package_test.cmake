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

# The lines a command prints, as a list, sorted; `what` names it in a failure.
function(lines_of out what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE printed ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("${what} failed: ${err}")
  endif()
  string(REGEX REPLACE "\n$" "" printed "${printed}")
  string(REPLACE "\n" ";" printed "${printed}")
  list(SORT printed)
  set(${out} "${printed}" PARENT_SCOPE)
endfunction()

lines_of(listing "listing ${archive}" ${CMAKE_COMMAND} -E tar tf ${archive})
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

lines_of(tracked "git ls-files" ${GIT} -C ${SOURCE_DIR} ls-files)
if(NOT held STREQUAL tracked)
  set(extra ${held})
  list(REMOVE_ITEM extra ${tracked})
  set(missing ${tracked})
  list(REMOVE_ITEM missing ${held})
  fail("${archive} is not the repository's files: it also holds '${extra}' and lacks '${missing}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
