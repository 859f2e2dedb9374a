# AUTO_PICK_GTEST_SELECTION_VARIABLES: the variables of GoogleTest's own
# that make a test program list or run nothing, or run its tests some other
# number of times: GTEST_TOTAL_SHARDS with GTEST_SHARD_INDEX (which CI
# systems set to shard whole jobs), GTEST_REPEAT, GTEST_FILTER, Bazel's
# TESTBRIDGE_TEST_ONLY, GTEST_ALSO_RUN_DISABLED_TESTS, and a GTEST_FLAGFILE
# that sets any of them. Discovery at build time lists every test whatever
# the builder's environment holds, and a CTest test runs its one test
# exactly once whatever the caller's holds, so each of these is taken out
# of both; spreading tests over machines is CTest's job.
set(AUTO_PICK_GTEST_SELECTION_VARIABLES GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX GTEST_REPEAT
    GTEST_FILTER TESTBRIDGE_TEST_ONLY GTEST_ALSO_RUN_DISABLED_TESTS GTEST_FLAGFILE)
