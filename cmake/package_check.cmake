# Checks one release archive as a user meets it: its name is the one the
# README gives, it unpacks into exactly the suite and the README in one
# folder, the suite needs no library beyond the system's own, and the
# unpacked suite, with no file of the build tree beside it, passes its four
# cases against the given hook and leaves nothing in its temporary folder.
# Fails with a message of its own for each rule.
#
# cmake -DARCHIVE= -DPACKAGE= -DSUITE= -DVORN= -DREADME= -DWORK_DIR=
#       -DIMPORTS_TOOL= -DWINDOWS= [-DEMULATOR=] -P package_check.cmake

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

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(expected "bin/${SUITE};share/doc/auto_pick_integration/README.md")

get_filename_component(archive_name ${ARCHIVE} NAME)
file(READ ${README} readme)
string(FIND "${readme}" "${archive_name}" at)
if(at LESS 0)
  fail("the archive is named ${archive_name}, which the README never names")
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

# Libraries: the C library alone on Linux; on Windows no DLL that only a
# toolchain brings (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll:
# the rule is "no lib*.dll", not a list of today's names).
if(WINDOWS)
  execute_process(COMMAND ${IMPORTS_TOOL} -p ${suite} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" needed "${imports}")
  list(TRANSFORM needed REPLACE "DLL Name: " "")
else()
  execute_process(COMMAND ${IMPORTS_TOOL} -d ${suite} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${imports}")
  list(TRANSFORM needed REPLACE "Shared library: \\[([^]]+)\\]" "\\1")
endif()
if(NOT rc EQUAL 0 OR needed STREQUAL "")
  fail("cannot read what ${suite} imports")
endif()
foreach(library IN LISTS needed)
  string(TOLOWER "${library}" name)
  if(WINDOWS AND name MATCHES "^lib.*\\.dll$")
    set(foreign TRUE)
  elseif(NOT WINDOWS AND NOT name MATCHES "^(libc|libm|ld-linux[-a-z0-9_]*)\\.so\\.[0-9]+$")
    set(foreign TRUE)
  endif()
  if(foreign)
    list(JOIN needed ", " all)
    fail("the suite needs ${library}, which a clean system may lack (it needs ${all})")
  endif()
endforeach()

# The unpacked suite against the hook, in a temporary folder that must be
# empty again afterwards. Under wine the paths handed to the Windows suite
# are written as Windows sees them (Z: is the Unix root).
set(tmp ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${tmp})
if(WINDOWS)
  set(hook "Z:${VORN}")
  set(temp_env "TMP=Z:${tmp}" "TEMP=Z:${tmp}")
else()
  set(hook "${VORN}")
  set(temp_env "TMPDIR=${tmp}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=BUILD_TARGET_LAUNCHER "BUILD_EXE_vorn=${hook}"
          ${temp_env} ${EMULATOR} ${suite}
  WORKING_DIRECTORY ${unpacked}/${PACKAGE}/bin
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\\[       OK \\] [^\r\n]+" passed "${out}")
list(LENGTH passed passed_cases)
if(NOT rc EQUAL 0 OR NOT passed_cases EQUAL 4 OR NOT out MATCHES "\\[  PASSED  \\] 4 tests\\.")
  fail("the unpacked suite did not pass its four cases (exit ${rc}, ${passed_cases} passed):\n"
       "${out}${err}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true ${tmp}/*)
if(left)
  fail("the unpacked suite left files in its temporary folder: ${left}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
