# AUTO_PICK_INTEGRATION_RULE_SETTINGS: for each case, the rules it can
# break, as suite/support/case_rules.h lists them, in the form of CMake
# commands that set `rules_<case>` (the case's own rules, in the order it
# checks them, then those of every case's setup), and `guards`: what the
# per-case runner says when it fails a test itself (runner/runner_rules.h),
# then the summary of a run of no case. The tests that run the cases take
# them for FAIL_REGULAR_EXPRESSION, so that the reason CTest gives for a
# failing case, on its console and in its JUnit report, is the rule the
# case broke. Configuring again after a header changes reads them again.
set(rule_headers ${PROJECT_SOURCE_DIR}/suite/support/case_rules.h
    ${PROJECT_SOURCE_DIR}/runner/runner_rules.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rule_headers})
set(rule_pattern "^inline constexpr char k[A-Za-z]+\\[\\] = \"([^\"]+)\";  // ([a-z_]+)$")
set(setup_rules "")
set(runner_rules "")
foreach(header IN LISTS rule_headers)
  file(STRINGS ${header} rows REGEX "${rule_pattern}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "${rule_pattern}" "\\1" rule "${row}")
    string(REGEX REPLACE "${rule_pattern}" "\\2" owner "${row}")
    if(rule MATCHES "[][\\\\.*+?^$|(){};]")
      message(FATAL_ERROR "the rule '${rule}' of ${header} holds a character that a regular "
                          "expression, or a CMake list, reads otherwise")
    endif()
    # A rule filed under no case would reach no case's test.
    if(NOT owner MATCHES "^(setup|runner)$" AND NOT owner IN_LIST AUTO_PICK_INTEGRATION_CASES)
      message(FATAL_ERROR "the rule '${rule}' of ${header} is filed under '${owner}', which is "
                          "neither a case of the suite nor setup or runner")
    endif()
    list(APPEND ${owner}_rules "${rule}")
  endforeach()
endforeach()
set(AUTO_PICK_INTEGRATION_RULE_SETTINGS "")
foreach(case IN LISTS AUTO_PICK_INTEGRATION_CASES)
  if(NOT ${case}_rules)
    message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/suite/support/case_rules.h lists no rule of the "
                        "case ${case}")
  endif()
  string(APPEND AUTO_PICK_INTEGRATION_RULE_SETTINGS
         "  set(rules_${case} [==[${${case}_rules};${setup_rules}]==])\n")
endforeach()
string(APPEND AUTO_PICK_INTEGRATION_RULE_SETTINGS
       "  set(guards [==[${runner_rules};\\[==========\\] 0 tests from 0 test suites ran\\.]==])")
