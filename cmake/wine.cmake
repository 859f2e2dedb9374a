# Runs this build's Windows programs under wine, for a cross build on Linux:
# test discovery and every test go through CMAKE_CROSSCOMPILING_EMULATOR,
# a small script that gives wine a prefix inside the build tree.
#
# Debian's wine64 puts its programs in wine's own folder, not on PATH.
find_program(AUTO_PICK_WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
find_program(AUTO_PICK_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine REQUIRED)
set(AUTO_PICK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
foreach(script wine_run wine_server)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${script}.sh.in ${CMAKE_BINARY_DIR}/${script}.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE
                 @ONLY)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_run.sh)

# Its first start builds the prefix; done once, before any test program is
# run for discovery, rather than by several starts at once.
add_custom_command(OUTPUT ${AUTO_PICK_WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot.exe --init
  COMMAND ${AUTO_PICK_WINESERVER} --wait
  COMMENT "Making the wine prefix"
  VERBATIM)
add_custom_target(wine_prefix DEPENDS ${AUTO_PICK_WINE_PREFIX}/system.reg)

# Every test needs the server (autopick_discover_tests says so); CTest
# starts it before the first and stops it after the last.
add_test(NAME wine_server_start COMMAND ${CMAKE_BINARY_DIR}/wine_server.sh start)
add_test(NAME wine_server_stop COMMAND ${CMAKE_BINARY_DIR}/wine_server.sh stop)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
