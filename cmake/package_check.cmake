# Checks one release archive as a user meets it: its name is the one the
# README gives, the SHA-256 file beside it holds its hash, it unpacks into
# exactly the suite, its per-case runner, its CMake package and the README
# in one folder, neither program needs anything of the system at run time
# (on Linux no program interpreter and no library; on Windows no DLL beyond
# the system's own),
# and the unpacked suite, with no file of the build tree
# beside it, passes its four cases against the given hook and leaves
# nothing in its temporary folder. On Linux, as root, it passes them again
# in an empty root that holds only the unpacked folder, the hook and an
# empty temporary folder. Last, a build that finds the CMake package where
# the archive was unpacked runs the four cases it adds against the hook.
# Fails with a message of its own for each rule.
#
# cmake -DARCHIVE= -DPACKAGE= -DSUITE= -DRUNNER= -DVORN= -DREADME= -DWORK_DIR= -DBUILD_TYPE=
#       -DIMPORTS_TOOL= -DWINDOWS= [-DEMULATOR=] [-DCHROOT=] -P package_check.cmake

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

# Every file below `dir`, relative to it, sorted.
function(files_below dir out)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/release_contents.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
release_contents(expected ${SUITE} ${RUNNER} ${BUILD_TYPE})

get_filename_component(archive_name ${ARCHIVE} NAME)
file(READ ${README} readme)
string(FIND "${readme}" "${archive_name}" at)
if(at LESS 0)
  fail("the archive is named ${archive_name}, which the README never names")
endif()

# The checksum file beside it: "<hash>  <archive's name>", as sha256sum
# writes and checks it.
file(SHA256 ${ARCHIVE} hash)
if(NOT EXISTS ${ARCHIVE}.sha256)
  fail("there is no checksum file beside ${ARCHIVE}")
endif()
file(READ ${ARCHIVE}.sha256 checksum)
if(NOT checksum STREQUAL "${hash}  ${archive_name}\n")
  fail("the checksum file says '${checksum}', not '${hash}  ${archive_name}'")
endif()

set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${unpacked})
files_below(${unpacked}/${PACKAGE} packed)
files_below(${unpacked} everything)
list(TRANSFORM packed PREPEND "${PACKAGE}/" OUTPUT_VARIABLE in_its_folder)
if(NOT packed STREQUAL expected OR NOT everything STREQUAL in_its_folder)
  fail("the archive holds '${everything}', not exactly '${expected}' in ${PACKAGE}/")
endif()
set(suite ${unpacked}/${PACKAGE}/bin/${SUITE})

# What the suite and its runner need at run time. On Linux nothing: a
# program interpreter or a library ties a program to the C library of the
# build machine, which older systems lack. On Windows no DLL that only a
# toolchain brings (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll: the rule is "no lib*.dll", not a list of today's
# names).
function(require_nothing_of_the_system what program)
  if(WINDOWS)
    execute_process(COMMAND ${IMPORTS_TOOL} -p ${program} OUTPUT_VARIABLE imports
                    RESULT_VARIABLE rc)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" needed "${imports}")
    list(TRANSFORM needed REPLACE "DLL Name: " "")
    if(NOT rc EQUAL 0 OR needed STREQUAL "")
      fail("cannot read what ${program} imports")
    endif()
    foreach(library IN LISTS needed)
      string(TOLOWER "${library}" name)
      if(name MATCHES "^lib.*\\.dll$")
        list(JOIN needed ", " all)
        fail("${what} needs ${library}, which a clean system may lack (it needs ${all})")
      endif()
    endforeach()
  else()
    execute_process(COMMAND ${IMPORTS_TOOL} -l -d ${program} OUTPUT_VARIABLE imports
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT imports MATCHES "Program Headers")
      fail("cannot read what ${program} imports")
    endif()
    string(REGEX MATCHALL "Requesting program interpreter: [^]]+" needed "${imports}")
    list(TRANSFORM needed REPLACE "Requesting program interpreter: " "the interpreter ")
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" libraries "${imports}")
    list(TRANSFORM libraries REPLACE "Shared library: \\[([^]]+)\\]" "\\1")
    list(APPEND needed ${libraries})
    if(needed)
      list(JOIN needed ", " all)
      fail("${what} needs ${all} at run time: it must be linked statically, to start on "
           "any Linux")
    endif()
  endif()
endfunction()
require_nothing_of_the_system("the suite" ${suite})
require_nothing_of_the_system("the suite's runner" ${unpacked}/${PACKAGE}/bin/${RUNNER})

# The unpacked suite against the hook, in a temporary folder that must be
# empty again afterwards. Under wine the paths handed to the Windows suite
# are written as Windows sees them (Z: is the Unix root), and a Windows
# program started from a Unix process takes TMP and TEMP from the prefix's
# registry, not from its environment: cmd.exe, a Windows parent, sets them
# for the suite, so that its homes land in the folder checked here.
set(tmp ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${tmp})
if(WINDOWS)
  set(hook "Z:${VORN}")
  string(REPLACE "/" "\\" windows_tmp "Z:${tmp}")
  string(REPLACE "/" "\\" windows_suite "Z:${suite}")
  set(run ${EMULATOR} cmd /c "set TMP=${windows_tmp}&& set TEMP=${windows_tmp}&& ${windows_suite}")
else()
  set(hook "${VORN}")
  set(run TMPDIR=${tmp} ${EMULATOR} ${suite})
endif()
# Runs the unpacked suite as `command` (after its environment settings)
# with the hook at `hook`, from `dir`; it must pass exactly its four
# cases and leave `tmp` empty. `where` tells the two runs apart.
function(require_a_clean_pass where hook dir tmp)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=BUILD_TARGET_LAUNCHER "BUILD_EXE_vorn=${hook}" ${ARGN}
    WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "\\[       OK \\] [^\r\n]+" passed "${out}")
  list(LENGTH passed passed_cases)
  if(NOT rc EQUAL 0 OR NOT passed_cases EQUAL 4 OR NOT out MATCHES "\\[  PASSED  \\] 4 tests\\.")
    fail("${where}the unpacked suite did not pass its four cases (exit ${rc}, "
         "${passed_cases} passed):\n${out}${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${tmp}/*)
  if(left)
    fail("${where}the unpacked suite left files in its temporary folder: ${left}")
  endif()
endfunction()

require_a_clean_pass("" ${hook} ${unpacked}/${PACKAGE}/bin ${tmp} ${run})

# The same in an empty root, which only root may enter.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT WINDOWS AND CHROOT AND uid STREQUAL "0")
  set(root ${WORK_DIR}/root)
  file(MAKE_DIRECTORY ${root}/tmp ${root}/hook)
  file(COPY ${unpacked}/${PACKAGE} DESTINATION ${root})
  file(COPY ${VORN} DESTINATION ${root}/hook)
  get_filename_component(hook_name ${VORN} NAME)
  require_a_clean_pass("in an empty root, " /hook/${hook_name} ${root} ${root}/tmp
                       TMPDIR=/tmp ${CHROOT} ${root} /${PACKAGE}/bin/${SUITE})
endif()

# The CMake package as another build brings it in: found where the archive
# was unpacked, it adds the four cases against the hook, for the system the
# suite is built for.
set(consumer ${WORK_DIR}/consumer)
file(WRITE ${consumer}/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\n"
     "project(consumer NONE)\n"
     "enable_testing()\n"
     "find_package(auto_pick_integration 0.1 CONFIG REQUIRED)\n"
     "auto_pick_integration_add_tests(HOOK [==[${hook}]==])\n")
set(system "")
if(WINDOWS)
  set(system -DCMAKE_SYSTEM_NAME=Windows)
elseif(EMULATOR)
  set(system -DCMAKE_SYSTEM_NAME=Linux)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${consumer}/build
          -DCMAKE_PREFIX_PATH=${unpacked}/${PACKAGE} ${system}
          "-DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("a build cannot take the archive's CMake package:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${consumer}/build --output-on-failure
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed, 0 tests failed out of 4")
  fail("the four cases the archive's CMake package adds did not pass:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
