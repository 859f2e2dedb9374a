# AUTO_PICK_INTEGRATION_CASES: the names of the suite's cases, as its
# registry in suite/auto_pick_integration.cpp lists them. Configuring again
# after the registry changes reads them again.
set(registry ${PROJECT_SOURCE_DIR}/suite/auto_pick_integration.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${registry})
file(STRINGS ${registry} rows REGEX "^ *integration_case\\(\"[a-z_]+\"")
set(AUTO_PICK_INTEGRATION_CASES "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^ *integration_case\\(\"([a-z_]+)\".*" "\\1" name "${row}")
  list(APPEND AUTO_PICK_INTEGRATION_CASES ${name})
endforeach()
list(LENGTH AUTO_PICK_INTEGRATION_CASES count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "found ${count} cases in ${registry}, not the suite's four: "
                      "${AUTO_PICK_INTEGRATION_CASES}")
endif()
