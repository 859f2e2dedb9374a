# find_package(auto_pick_integration): the installed suite as the imported
# executable auto_pick_integration::auto_pick_integration, and
# auto_pick_integration_add_tests, which adds its four cases as tests of
# the calling build against that build's vorn.
include(${CMAKE_CURRENT_LIST_DIR}/auto_pick_integration-targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/auto_pick_integration_add_tests.cmake)
