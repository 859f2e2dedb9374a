# Takes GoogleTest's skip pattern out of a file of discovered tests:
#   cmake -D TESTS_FILE=<file> -P drop_skip_pattern.cmake
# Discovery marks a test skipped whenever "[  SKIPPED ]" appears anywhere in
# its output, even when the test failed, and a failure message may carry
# text that a hook or a suite under test printed. Failing loudly when the
# file is missing, or when a pattern is left, keeps a change in CMake's
# GoogleTest module from bringing the pattern back unnoticed.
if(NOT EXISTS "${TESTS_FILE}")
  message(FATAL_ERROR "no file of discovered tests at ${TESTS_FILE}")
endif()
file(READ "${TESTS_FILE}" tests)
string(REPLACE "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]" "" tests "${tests}")
if(tests MATCHES "SKIP_REGULAR_EXPRESSION")
  message(FATAL_ERROR "${TESTS_FILE} still sets a skip pattern")
endif()
file(WRITE "${TESTS_FILE}" "${tests}")
