include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/gtest_selection.cmake)

set(AUTO_PICK_DISCOVER_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Each test of `target` becomes a CTest test, as gtest_discover_tests makes
# them, but without its skip pattern: a case's failure message carries the
# hook's whole output, so a hook that printed "[  SKIPPED ]" would turn its
# failure into a skip. A test that really skips says so by its exit code
# (tests/helpers/test_main.cc). GoogleTest's selection variables are taken
# out in front of discovery and of every test. Discovery may take a
# minute: under wine on a loaded machine it took over GoogleTest's 5 s.
function(autopick_discover_tests target)
  set(args ${ARGN})
  if(TARGET wine_prefix)
    add_dependencies(${target} wine_prefix)
    list(FIND args PROPERTIES at)
    if(at LESS 0)
      list(APPEND args PROPERTIES)
      list(LENGTH args at)
      math(EXPR at "${at} - 1")
    endif()
    math(EXPR at "${at} + 1")
    list(INSERT args ${at} FIXTURES_REQUIRED wine_server)
  endif()
  # Discovery and each test start the program through the target's
  # emulator; the selection variables are taken out in front of it.
  set(unset "")
  foreach(variable IN LISTS AUTO_PICK_GTEST_SELECTION_VARIABLES)
    list(APPEND unset --unset=${variable})
  endforeach()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
               ${CMAKE_COMMAND} -E env ${unset} -- ${emulator})
  gtest_discover_tests(${target} ${args} DISCOVERY_TIMEOUT 60)
  # The step runs after each link; a change to the script relinks, so that
  # it takes effect without a change to the tests.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${AUTO_PICK_DISCOVER_TESTS_DIR}/drop_skip_pattern.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DTESTS_FILE=${CMAKE_CURRENT_BINARY_DIR}/${target}[1]_tests.cmake"
            -P ${AUTO_PICK_DISCOVER_TESTS_DIR}/drop_skip_pattern.cmake
    VERBATIM)
endfunction()
