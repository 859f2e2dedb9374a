# release_contents(<variable> <suite's file name> <runner's file name>
# <build type>): every file a release holds, relative to its folder, sorted:
# the suite and its per-case runner, its CMake package and its README.
function(release_contents out suite runner build_type)
  string(TOLOWER "${build_type}" config)
  set(package lib/cmake/auto_pick_integration/auto_pick_integration)
  set(files bin/${suite} bin/${runner} ${package}-config-version.cmake ${package}-config.cmake
            ${package}-targets-${config}.cmake ${package}-targets.cmake
            ${package}_add_tests.cmake
            ${package}_hook_build_record.cmake share/doc/auto_pick_integration/README.md)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
