# Installs this build to an empty prefix and packs it, checks that each
# holds exactly the suite and the README and that the suite needs no
# library beyond the system's own, then runs the unpacked suite, with no
# file of the build tree beside it, against the build's stand-in.
#
# cmake -DBUILD_DIR= -DWORK_DIR= -DSUITE= -DVORN= -DPACKAGE= -DARCHIVE=
#       -DIMPORTS_TOOL= -DWINDOWS= [-DEMULATOR=] -P package_test.cmake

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

# The install rules.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  fail("cmake --install failed: ${rc}")
endif()
files_below(${WORK_DIR}/prefix installed)
if(NOT installed STREQUAL expected)
  fail("the install holds '${installed}', not exactly '${expected}'")
endif()

# The archive.
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK_DIR}/cpack
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(archive ${WORK_DIR}/cpack/${PACKAGE}${ARCHIVE})
if(NOT rc EQUAL 0 OR NOT EXISTS ${archive})
  fail("cpack made no ${archive}: ${out}")
endif()
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${unpacked})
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

# The unpacked suite against the stand-in, in a temporary folder that must
# be empty again afterwards. Under wine the paths handed to the Windows
# suite are written as Windows sees them (Z: is the Unix root).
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
if(NOT rc EQUAL 0 OR NOT out MATCHES "\\[  PASSED  \\] 4 tests\\.")
  fail("the unpacked suite did not pass its four cases (exit ${rc}):\n${out}${err}")
endif()
files_below(${tmp} left)
file(GLOB left_folders ${tmp}/*)
if(left OR left_folders)
  fail("the unpacked suite left files in its temporary folder: ${left} ${left_folders}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
