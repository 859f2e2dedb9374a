# Brings the suite into a project of another's, as a user would, and checks
# what the user relies on. The project (parent/) builds its own target
# named vorn and adds the four cases against it. From a clean folder, with
# GoogleTest's selection variables and strict warnings set by the builder:
# configure and build succeed; ctest lists exactly the project's own test
# and the four cases; the project's vorn passes them; a vorn broken in each
# case's way, rebuilt with cmake --build, fails exactly that case with its
# message; a change that breaks vorn's build fails all four as
# unfinished; the program in the build is the project's own; the project's
# install holds its vorn alone, and nothing of the suite wrote into its
# cache or CPack.
#
# cmake -DSCENARIO= -DSOURCE_DIR= -DBUILD_DIR= -DWORK_DIR= -DNINJA= -P consumer_test.cmake
#
# SCENARIO: subdirectory_ninja, subdirectory_makefiles, fetchcontent,
# fetchcontent_archive (this build's source archive, by URL and hash),
# installed_package and installed_package_makefiles (this build,
# installed), cross_arm64 or windows; or,
# for the builds that are not CMake's, meson, make (each runs the
# installed suite as its recipe in the README does, with a JUnit report),
# meson_cmake (the suite's sources through Meson's CMake module, as a guest)
# and ci_step (this build's release archive, checked, unpacked and run by
# ci_step.sh).

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "consumer ${SCENARIO}: ${message}")
endfunction()

# Runs a command with the settings a builder may have, failing on error.
set(builder_settings --unset=CI "GTEST_FILTER=-*clean*" "TESTBRIDGE_TEST_ONLY=*kethra*"
    GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=2)
function(run what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${builder_settings} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(output "${out}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    fail("${what} failed (${rc}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/parent/ DESTINATION ${WORK_DIR}/parent)
set(parent ${WORK_DIR}/parent)
set(build ${WORK_DIR}/build)

# The recipes for other builds: the project's vorn passes, a broken one
# fails, and each leaves a JUnit report that says so.
function(require_report file passed)
  if(NOT EXISTS ${file})
    fail("no report at ${file}")
  endif()
  file(READ ${file} report)
  string(REGEX MATCHALL "<testcase [^>]*name=\"[a-z_]+\"" cases "${report}")
  list(LENGTH cases count)
  string(FIND "${report}" "<failure" failure)
  if(count LESS 4 OR (passed AND NOT failure LESS 0) OR (NOT passed AND failure LESS 0))
    fail("the report at ${file} does not show the run (${count} cases):\n${report}")
  endif()
endfunction()

if(SCENARIO MATCHES "^(meson|meson_cmake|make|ci_step)$")
  run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
  set(suite ${WORK_DIR}/prefix/bin/auto_pick_integration)
  set(project ${WORK_DIR}/${SCENARIO})
  file(MAKE_DIRECTORY ${project})
  file(READ ${CMAKE_CURRENT_LIST_DIR}/parent/vorn.cpp good)
  string(REPLACE "#define BREAKS \"nothing\"" "#define BREAKS \"clean\"" broken "${good}")
  foreach(hook good broken)
    file(WRITE ${project}/vorn.cpp "${${hook}}")
    if(SCENARIO STREQUAL "meson")
      file(COPY ${CMAKE_CURRENT_LIST_DIR}/meson/meson.build DESTINATION ${project})
      if(NOT EXISTS ${project}/build)
        run("meson setup" ${CMAKE_COMMAND} -E env "PATH=${WORK_DIR}/prefix/bin:$ENV{PATH}"
            meson setup ${project}/build ${project})
      endif()
      set(command meson test -C ${project}/build)
      set(report ${project}/build/meson-logs/testlog.junit.xml)
    elseif(SCENARIO STREQUAL "meson_cmake")
      file(COPY ${CMAKE_CURRENT_LIST_DIR}/meson_cmake/meson.build DESTINATION ${project})
      if(NOT EXISTS ${project}/build)
        file(MAKE_DIRECTORY ${project}/subprojects)
        file(CREATE_LINK ${SOURCE_DIR} ${project}/subprojects/auto_pick_integration SYMBOLIC)
        run("meson setup" meson setup ${project}/build ${project})
        # A guest: no warning, and of the project's targets only the suite's.
        if(output MATCHES "WARNING")
          fail("meson setup warned:\n${output}")
        endif()
        run("meson introspect" meson introspect ${project}/build --targets)
        string(JSON count LENGTH "${output}")
        math(EXPR last "${count} - 1")
        set(guests "")
        foreach(at RANGE ${last})
          string(JSON subproject GET "${output}" ${at} subproject)
          string(JSON name GET "${output}" ${at} name)
          if(subproject STREQUAL "auto_pick_integration")
            list(APPEND guests ${name})
          endif()
        endforeach()
        list(SORT guests)
        set(expected auto_pick_integration auto_pick_integration_case autopick_platform
            autopick_runner autopick_support autopick_text)
        if(NOT guests STREQUAL expected)
          fail("the suite brought the targets '${guests}', not just '${expected}'")
        endif()
      endif()
      set(command meson test -C ${project}/build)
      set(report ${project}/build/meson-logs/testlog.junit.xml)
    elseif(SCENARIO STREQUAL "make")
      file(COPY ${CMAKE_CURRENT_LIST_DIR}/make/Makefile DESTINATION ${project})
      set(command make -C ${project} check SUITE=${suite})
      set(report ${project}/report.xml)
    else()
      run("cpack" ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${project}/cpack)
      file(GLOB archive ${project}/cpack/*.tar.gz)
      file(COPY ${archive} ${archive}.sha256 DESTINATION ${project})
      get_filename_component(archive ${archive} NAME)
      run("compile the hook" c++ -std=c++17 -O2 -o ${project}/vorn ${project}/vorn.cpp)
      set(command sh ${CMAKE_CURRENT_LIST_DIR}/ci_step.sh ${archive} ${project}/vorn
                  ${project}/report.xml)
      set(report ${project}/report.xml)
    endif()
    file(REMOVE ${report})
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${project}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(hook STREQUAL "good" AND NOT rc EQUAL 0)
      fail("the recipe failed with the project's vorn:\n${out}")
    elseif(hook STREQUAL "broken" AND rc EQUAL 0)
      fail("the recipe passed a vorn that never offers the auto-pick:\n${out}")
    endif()
    string(COMPARE EQUAL "${hook}" good passed)
    require_report(${report} ${passed})
  endforeach()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

set(generator Ninja)
set(configure -DCMAKE_MAKE_PROGRAM=${NINJA} -DOUTPUT_TO_BIN=ON)
set(warnings "-Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror")
set(how subdirectory)
set(source ${SOURCE_DIR})
set(suffix "")
if(SCENARIO STREQUAL "subdirectory_makefiles")
  set(generator "Unix Makefiles")
  set(configure -DOUTPUT_TO_BIN=ON)
elseif(SCENARIO STREQUAL "fetchcontent")
  set(how fetchcontent)
  set(source ${WORK_DIR}/suite.git)
  run("git clone" git clone --quiet --no-hardlinks ${SOURCE_DIR} ${source})
  run("git rev-parse" git -C ${source} rev-parse HEAD)
  string(STRIP "${output}" tag)
  list(APPEND configure -DSUITE_TAG=${tag})
elseif(SCENARIO STREQUAL "fetchcontent_archive")
  # A release's source archive, taken by URL and checked by the hash its
  # SHA-256 file gives.
  set(how archive)
  run("cpack the source archive" ${CMAKE_CPACK_COMMAND}
      --config ${BUILD_DIR}/CPackSourceConfig.cmake -B ${WORK_DIR}/release)
  file(GLOB source ${WORK_DIR}/release/*-source.tar.gz)
  file(STRINGS ${source}.sha256 said)
  string(REGEX MATCH "^[0-9a-f]+" hash "${said}")
  list(APPEND configure -DSUITE_HASH=${hash})
elseif(SCENARIO MATCHES "^installed_package")
  set(how package)
  if(SCENARIO STREQUAL "installed_package_makefiles")
    set(generator "Unix Makefiles")
    set(configure -DOUTPUT_TO_BIN=ON)
  endif()
  run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
  list(APPEND configure -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
elseif(SCENARIO STREQUAL "cross_arm64")
  list(APPEND configure
       -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/toolchains/aarch64.cmake)
elseif(SCENARIO STREQUAL "windows")
  find_program(wine64 wine64 HINTS /usr/lib/wine REQUIRED)
  set(wine_run ${WORK_DIR}/wine_run.sh)
  file(WRITE ${wine_run}
       "#!/bin/sh\n"
       "WINEPREFIX='${WORK_DIR}/wine-prefix' WINEDEBUG=-all exec '${wine64}' \"$@\"\n")
  file(CHMOD ${wine_run} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/toolchains/mingw.cmake
       -DWINE_RUN=${wine_run})
  set(suffix .exe)
elseif(NOT SCENARIO STREQUAL "subdirectory_ninja")
  fail("no such scenario")
endif()

run("configure" ${CMAKE_COMMAND} -S ${parent} -B ${build} -G ${generator}
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${warnings}"
    -DSUITE_HOW=${how} -DSUITE_SOURCE=${source} ${configure})
run("build" ${CMAKE_COMMAND} --build ${build} --parallel 2)

# Exactly the project's own test and the four cases, whatever the builder's
# GoogleTest settings.
set(cases coexists_with_morvane_reorientation_on_clear emits_auto_pick_on_clean_startup
    rejects_kethra_wrapper_agent_type rejects_silently_when_handoff_child)
run("ctest -N" ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" listed "${output}")
list(TRANSFORM listed REPLACE "Test +#[0-9]+: " "")
list(SORT listed)
set(expected vorn_app.prints_its_version)
foreach(case IN LISTS cases)
  list(APPEND expected auto_pick_integration.${case})
endforeach()
list(SORT expected)
if(NOT listed STREQUAL expected)
  fail("ctest lists '${listed}', not '${expected}'")
endif()

# The program at the build's vorn is the project's, not a stand-in.
if(SCENARIO MATCHES "^(subdirectory|installed)")
  run("the build's vorn" ${build}/bin/vorn${suffix} --version)
  if(NOT output STREQUAL "vorn_app 1.0\n")
    fail("bin/vorn of the build says '${output}': it is not the project's program")
  endif()
endif()

# The project's vorn passes; each break fails its case alone, with its
# message, once cmake --build has rebuilt the vorn. Which rule each case
# holds is the suite's, the same however it is brought in: one scenario
# tries every break, the others one.
set(breaks nothing clean kethra handoff clear)
if(SCENARIO STREQUAL "subdirectory_ninja")
  set(tried 0 1 2 3 4)
else()
  set(tried 0 2)
endif()
set(broken_case "" emits_auto_pick_on_clean_startup rejects_kethra_wrapper_agent_type
    rejects_silently_when_handoff_child coexists_with_morvane_reorientation_on_clear)
# Each case's rule, up to the semicolon that would split a CMake list.
set(messages ""
    "expected stdout to contain a hookSpecificOutput line with <zem-live-auto-pick>"
    "kethra-wrapper session must NOT emit <zem-live-auto-pick>"
    "VORN_HANDOFF_CHILD=1 must reject <zem-live-auto-pick> emission"
    "source=clear must NOT emit <zem-live-auto-pick> (disjointness with reorientation path)")
file(READ ${parent}/vorn.cpp good)
foreach(i IN LISTS tried)
  list(GET breaks ${i} break)
  list(GET broken_case ${i} case)
  list(GET messages ${i} message)
  string(REPLACE "#define BREAKS \"nothing\"" "#define BREAKS \"${break}\"" source_text "${good}")
  file(WRITE ${parent}/vorn.cpp "${source_text}")
  run("rebuild for '${break}'" ${CMAKE_COMMAND} --build ${build} --parallel 2)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${builder_settings}
                          ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(case STREQUAL "")
    if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed, 0 tests failed out of 5")
      fail("the project's vorn did not pass:\n${out}")
    endif()
    continue()
  endif()
  string(REGEX MATCHALL "[0-9]+ - [^ \n]+ \\(Failed\\)" failed "${out}")
  list(TRANSFORM failed REPLACE "[0-9]+ - ([^ ]+) \\(Failed\\)" "\\1")
  # The report names the case's line in the suite's own terms, wherever
  # its sources stand.
  string(FIND "${out}" "suite/auto_pick_integration.cpp:" where)
  string(FIND "${out}" ": Failure\n${message}" at)
  if(rc EQUAL 0 OR NOT failed STREQUAL "auto_pick_integration.${case}" OR at LESS 0
     OR where LESS 0)
    fail("a vorn that breaks '${break}' failed '${failed}', not just ${case} with "
         "'${message}' at its line in suite/auto_pick_integration.cpp:\n${out}")
  endif()
endforeach()

# A change that breaks the build leaves the last good vorn in place: its
# cases fail, saying its last build did not finish, until a build succeeds.
file(WRITE ${parent}/vorn.cpp "${good}#error a change that breaks the build\n")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --parallel 2
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  fail("a vorn.cpp with #error built:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCHALL "Regex=\\[vorn's last build did not finish\\]" stale "${out}")
list(LENGTH stale count)
if(rc EQUAL 0 OR NOT count EQUAL 4)
  fail("after a failed build of vorn, ctest did not fail its four cases as unfinished:\n${out}")
endif()
file(WRITE ${parent}/vorn.cpp "${good}")
run("rebuild after the failed build" ${CMAKE_COMMAND} --build ${build} --parallel 2)

# Nothing of the suite in the project's install, cache or CPack.
run("cmake --install" ${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/installed)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/installed
     ${WORK_DIR}/installed/*)
if(NOT installed STREQUAL "bin/vorn${suffix}")
  fail("the project's install holds '${installed}', not its vorn alone")
endif()
file(STRINGS ${build}/CMakeCache.txt forced REGEX "^(BUILD_GMOCK|INSTALL_GTEST|CMAKE_COMPILE_WARNING_AS_ERROR):")
if(forced)
  fail("the suite wrote into the project's cache: ${forced}")
endif()
if(EXISTS ${build}/CPackConfig.cmake)
  fail("the suite wrote a CPack configuration into the project's build")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
