# release_contents(<variable> <suite's file name> <build type>): every file a
# release holds, relative to its folder, sorted: the suite, its CMake
# package and its README.
function(release_contents out suite build_type)
  string(TOLOWER "${build_type}" config)
  set(package lib/cmake/auto_pick_integration/auto_pick_integration)
  set(files bin/${suite} ${package}-config-version.cmake ${package}-config.cmake
            ${package}-targets-${config}.cmake ${package}-targets.cmake
            ${package}_add_tests.cmake
            ${package}_run_case.cmake share/doc/auto_pick_integration/README.md)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
