# AUTO_PICK_INTEGRATION_RULE_SETTINGS: for each case, the rules it can
# break, as suite/support/case_rules.h lists them, in the form of CMake
# commands that set `rules_<case>` (the case's own rules, in the order it
# checks them, then those of every case's setup). The tests that run the
# cases take them for FAIL_REGULAR_EXPRESSION, so that the reason CTest
# gives for a failing case, on its console and in its JUnit report, is the
# rule the case broke. Configuring again after the header changes reads
# them again.
set(rules_header ${PROJECT_SOURCE_DIR}/suite/support/case_rules.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rules_header})
set(rule_pattern "^inline constexpr char k[A-Za-z]+\\[\\] = \"([^\"]+)\";  // ([a-z_]+)$")
file(STRINGS ${rules_header} rows REGEX "${rule_pattern}")
set(setup_rules "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "${rule_pattern}" "\\1" rule "${row}")
  string(REGEX REPLACE "${rule_pattern}" "\\2" owner "${row}")
  if(rule MATCHES "[][\\\\.*+?^$|(){};]")
    message(FATAL_ERROR "the rule '${rule}' of ${rules_header} holds a character that a regular "
                        "expression, or a CMake list, reads otherwise")
  endif()
  if(owner STREQUAL "setup")
    list(APPEND setup_rules "${rule}")
  else()
    list(APPEND case_rules_${owner} "${rule}")
  endif()
endforeach()
set(AUTO_PICK_INTEGRATION_RULE_SETTINGS "")
foreach(case IN LISTS AUTO_PICK_INTEGRATION_CASES)
  if(NOT case_rules_${case})
    message(FATAL_ERROR "${rules_header} lists no rule of the case ${case}")
  endif()
  string(APPEND AUTO_PICK_INTEGRATION_RULE_SETTINGS
         "  set(rules_${case} [==[${case_rules_${case}};${setup_rules}]==])\n")
endforeach()
