# Proves the archive check able to refuse: feeds it archives each broken in
# one way, and requires each to be refused with the message for its fault,
# and a sound one to be taken, so that the refusals come from the faults.
#
# cmake -DFAKE_SUITE= -DFAKE_SUITE_DYNAMIC= -DFAKE_SUITE_INTERPRETER= -DPACKAGE=
#       -DARCHIVE= -DWRONG_NAME= -DSUITE= -DRUNNER= -DVORN= -DREADME= -DBUILD_TYPE=
#       -DPACKAGE_CONFIG= -DADD_TESTS= -DHOOK_BUILD_RECORD= -DWORK_DIR= -DIMPORTS_TOOL=
#       [-DCHROOT=]
#       -P package_check_test.cmake

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

# Packs `fake` as the suite of an archive named `name`, with `extra` (if
# not empty) beside the package folder and its checksum file beside it
# (a wrong one, when HASH is "wrong"; naming CHECKSUM_NAME, when given,
# for the archive), and checks it with the fake suite behaving as `mode`.
# ADD_TESTS, when given, is the package's function file instead of the
# release's. `refusal` is what the check must say; empty: the check must
# take the archive.
function(check label fake mode name extra refusal)
  cmake_parse_arguments(PARSE_ARGV 6 arg "" "HASH;CHECKSUM_NAME;ADD_TESTS" "")
  if(NOT arg_CHECKSUM_NAME)
    set(arg_CHECKSUM_NAME ${name})
  endif()
  if(NOT arg_ADD_TESTS)
    set(arg_ADD_TESTS ${ADD_TESTS})
  endif()
  set(dir ${WORK_DIR}/${label})
  set(content ${dir}/content)
  file(MAKE_DIRECTORY ${content}/${PACKAGE}/bin
                      ${content}/${PACKAGE}/lib/cmake/auto_pick_integration
                      ${content}/${PACKAGE}/share/doc/auto_pick_integration)
  file(COPY_FILE ${fake} ${content}/${PACKAGE}/bin/${SUITE})
  file(COPY_FILE ${RUNNER} ${content}/${PACKAGE}/bin/${runner_name})
  file(COPY_FILE ${README} ${content}/${PACKAGE}/share/doc/auto_pick_integration/README.md)
  # A CMake package that imports the fake suite as the release's does.
  set(package ${content}/${PACKAGE}/lib/cmake/auto_pick_integration)
  string(TOLOWER "${BUILD_TYPE}" config)
  file(COPY_FILE ${PACKAGE_CONFIG} ${package}/auto_pick_integration-config.cmake)
  file(COPY_FILE ${arg_ADD_TESTS} ${package}/auto_pick_integration_add_tests.cmake)
  file(COPY_FILE ${HOOK_BUILD_RECORD} ${package}/auto_pick_integration_hook_build_record.cmake)
  file(WRITE ${package}/auto_pick_integration-config-version.cmake
       "set(PACKAGE_VERSION 0.1.0)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  file(WRITE ${package}/auto_pick_integration-targets.cmake
       "add_executable(auto_pick_integration::auto_pick_integration IMPORTED)\n"
       "set_target_properties(auto_pick_integration::auto_pick_integration PROPERTIES\n"
       "  IMPORTED_LOCATION \${CMAKE_CURRENT_LIST_DIR}/../../../bin/${SUITE})\n"
       "add_executable(auto_pick_integration::auto_pick_integration_case IMPORTED)\n"
       "set_target_properties(auto_pick_integration::auto_pick_integration_case PROPERTIES\n"
       "  IMPORTED_LOCATION \${CMAKE_CURRENT_LIST_DIR}/../../../bin/${runner_name})\n")
  file(WRITE ${package}/auto_pick_integration-targets-${config}.cmake "")
  set(top ${PACKAGE})
  if(extra)
    file(WRITE ${content}/${extra} "")
    list(APPEND top ${extra})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${dir}/${name} ${top}
                  WORKING_DIRECTORY ${content} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("cannot pack the ${label} archive")
  endif()
  file(SHA256 ${dir}/${name} hash)
  if(arg_HASH STREQUAL "wrong")
    string(REPLACE "a" "b" hash "${hash}0")
  endif()
  file(WRITE ${dir}/${name}.sha256 "${hash}  ${arg_CHECKSUM_NAME}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env FAKE_SUITE_MODE=${mode}
            ${CMAKE_COMMAND} -DARCHIVE=${dir}/${name} -DPACKAGE=${PACKAGE} -DSUITE=${SUITE}
            -DRUNNER=${runner_name}
            -DVORN=${VORN} -DREADME=${README} -DBUILD_TYPE=${BUILD_TYPE} -DWORK_DIR=${dir}/check
            -DIMPORTS_TOOL=${IMPORTS_TOOL} -DWINDOWS=OFF -DCHROOT=${CHROOT}
            -P ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(refusal STREQUAL "")
    if(NOT rc EQUAL 0)
      fail("the check refused the sound ${label} archive:\n${out}")
    endif()
    return()
  endif()
  # CMake wraps a failure's message at blanks.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}")
  string(FIND "${said}" "${refusal}" at)
  if(rc EQUAL 0)
    fail("the check took the ${label} archive")
  elseif(at LESS 0)
    fail("the check refused the ${label} archive, but not with '${refusal}':\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
# Every archive holds the release's own runner beside its suite.
get_filename_component(runner_name ${RUNNER} NAME)
set(named ${PACKAGE}${ARCHIVE})
check(sound ${FAKE_SUITE} pass ${named} "" "")
check(dynamically_linked ${FAKE_SUITE_DYNAMIC} pass ${named} "" ", libstdc++.so.6,")
check(with_a_program_interpreter ${FAKE_SUITE_INTERPRETER} pass ${named} ""
      "the suite needs the interpreter /nonexistent/ld.so at run time: it must be linked "
      "statically")
check(three_cases ${FAKE_SUITE} three ${named} "" "did not pass its four cases")
check(no_case ${FAKE_SUITE} none ${named} "" "did not pass its four cases")
check(repeated ${FAKE_SUITE} twice ${named} "" "did not pass its four cases (exit 0, 8 passed)")
check(extra_top_level_file ${FAKE_SUITE} pass ${named} extra.txt "the archive holds")
check(leaves_an_empty_folder ${FAKE_SUITE} leave ${named} ""
      "left files in its temporary folder")
check(misnamed ${FAKE_SUITE} pass ${WRONG_NAME} "" "which the README never names")
check(wrong_checksum ${FAKE_SUITE} pass ${named} "" "the checksum file says" HASH wrong)
# The right hash with another file's name, which sha256sum -c refuses.
check(checksum_of_another_name ${FAKE_SUITE} pass ${named} "" "the checksum file says"
      CHECKSUM_NAME other-${named})
# ctest exits 0 when there is no test at all.
file(WRITE ${WORK_DIR}/adds_nothing.cmake "function(auto_pick_integration_add_tests)\nendfunction()\n")
check(function_adds_no_test ${FAKE_SUITE} pass ${named} ""
      "the four cases the archive's CMake package adds did not pass"
      ADD_TESTS ${WORK_DIR}/adds_nothing.cmake)
# The run in an empty root, which only root may make: a suite that needs
# more of the system than its own folder fails there.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(CHROOT AND uid STREQUAL "0")
  check(needs_the_system ${FAKE_SUITE} needs-sh ${named} ""
        "in an empty root, the unpacked suite did not pass its four cases")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
