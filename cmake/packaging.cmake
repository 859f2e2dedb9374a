# What a release holds: the suite, its README, and the CMake package that
# brings the suite into another build (find_package(auto_pick_integration)
# gives the imported suite and auto_pick_integration_add_tests), nothing
# else. The package finds its files from where it stands, wherever the
# release was unpacked. The stand-in vorn is never installed: beside a real
# vorn it would shadow it, and the installed suite, which looks for vorn
# beside itself, would test the stand-in.
include(CMakePackageConfigHelpers)
set(AUTO_PICK_PACKAGE_DIR lib/cmake/${PROJECT_NAME})
install(TARGETS auto_pick_integration auto_pick_integration_case EXPORT auto_pick_integration_targets
        RUNTIME DESTINATION bin)
install(EXPORT auto_pick_integration_targets NAMESPACE ${PROJECT_NAME}::
        FILE ${PROJECT_NAME}-targets.cmake DESTINATION ${AUTO_PICK_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${PROJECT_NAME}-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/${PROJECT_NAME}-config.cmake
              ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-config-version.cmake
              ${PROJECT_BINARY_DIR}/auto_pick_integration_add_tests.cmake
              ${PROJECT_BINARY_DIR}/auto_pick_integration_hook_build_record.cmake
        DESTINATION ${AUTO_PICK_PACKAGE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/${PROJECT_NAME})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(AUTO_PICK_ARCHIVE_SUFFIX .zip)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(AUTO_PICK_ARCHIVE_SUFFIX .tar.gz)
endif()
set(AUTO_PICK_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${AUTO_PICK_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# A SHA-256 file beside each archive, in the form `sha256sum -c` reads.
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The source archive (cpack --config CPackSourceConfig.cmake), which a
# parent takes by URL and hash: git's archive of the checkout's commit,
# which source_archive.cmake puts in place of CPack's, given nothing to
# stage. CPack writes each setting as it is given.
find_program(AUTO_PICK_GIT git)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-source)
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/source_archive.cmake)
set(CPACK_AUTO_PICK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_AUTO_PICK_GIT ${AUTO_PICK_GIT})
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)

# The release as a user meets it: installed, packed, unpacked into an empty
# folder and run from there against this build's stand-in. A sanitizer
# build links runtimes no release may need, so only the package presets
# ask for these tests.
option(AUTO_PICK_PACKAGE_TESTS "Test the install rules and the archive" OFF)
if(AUTO_PICK_PACKAGE_TESTS)
  if(WIN32)
    find_program(AUTO_PICK_IMPORTS_TOOL NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
  else()
    find_program(AUTO_PICK_IMPORTS_TOOL NAMES readelf REQUIRED)
    find_program(AUTO_PICK_CHROOT chroot PATHS /usr/sbin /sbin)
  endif()
  add_test(NAME package.unpacked_suite_passes_against_the_stand_in
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/package-test
      -DSUITE=$<TARGET_FILE_NAME:auto_pick_integration>
      -DRUNNER=$<TARGET_FILE_NAME:auto_pick_integration_case>
      -DVORN=$<TARGET_FILE:auto_pick_integration_standin>
      -DPACKAGE=${AUTO_PICK_PACKAGE_NAME}
      -DARCHIVE=${AUTO_PICK_ARCHIVE_SUFFIX}
      -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -DBUILD_TYPE=$<CONFIG>
      -DIMPORTS_TOOL=${AUTO_PICK_IMPORTS_TOOL}
      -DCHROOT=${AUTO_PICK_CHROOT}
      -DWINDOWS=${WIN32}
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -P ${PROJECT_SOURCE_DIR}/cmake/package_test.cmake)
  set_tests_properties(package.unpacked_suite_passes_against_the_stand_in
    PROPERTIES LABELS package TIMEOUT 600)
  # The source archive, where the source is a checkout that says which
  # files are the project's; made again by another user where setpriv
  # lets root become one.
  if(AUTO_PICK_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    find_program(AUTO_PICK_SETPRIV setpriv)
    add_test(NAME package.source_archive_is_one_file_per_commit
      COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DWORK_DIR=${CMAKE_BINARY_DIR}/source-package-test
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DPACKAGE=${CPACK_SOURCE_PACKAGE_FILE_NAME}
        -DGIT=${AUTO_PICK_GIT}
        -DGENERATOR=${CMAKE_GENERATOR}
        -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
        -DSETPRIV=${AUTO_PICK_SETPRIV}
        -P ${PROJECT_SOURCE_DIR}/cmake/source_package_test.cmake)
    set_tests_properties(package.source_archive_is_one_file_per_commit
      PROPERTIES LABELS package TIMEOUT 600)
  endif()
  if(TARGET wine_prefix)
    set_tests_properties(package.unpacked_suite_passes_against_the_stand_in
      PROPERTIES FIXTURES_REQUIRED wine_server)
  else()
    # The check itself, fed archives broken in one way each.
    add_test(NAME package.check_refuses_broken_archives
      COMMAND ${CMAKE_COMMAND}
        -DFAKE_SUITE=$<TARGET_FILE:fake_release_suite>
        -DFAKE_SUITE_DYNAMIC=$<TARGET_FILE:fake_release_suite_dynamic>
        -DFAKE_SUITE_INTERPRETER=$<TARGET_FILE:fake_release_suite_interpreter>
        -DPACKAGE=${AUTO_PICK_PACKAGE_NAME}
        -DARCHIVE=${AUTO_PICK_ARCHIVE_SUFFIX}
        -DWRONG_NAME=${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}${AUTO_PICK_ARCHIVE_SUFFIX}
        -DSUITE=$<TARGET_FILE_NAME:auto_pick_integration>
        -DRUNNER=$<TARGET_FILE:auto_pick_integration_case>
        -DVORN=$<TARGET_FILE:auto_pick_integration_standin>
        -DREADME=${PROJECT_SOURCE_DIR}/README.md
        -DBUILD_TYPE=$<CONFIG>
        -DPACKAGE_CONFIG=${PROJECT_SOURCE_DIR}/cmake/${PROJECT_NAME}-config.cmake
        -DADD_TESTS=${PROJECT_BINARY_DIR}/auto_pick_integration_add_tests.cmake
        -DHOOK_BUILD_RECORD=${PROJECT_BINARY_DIR}/auto_pick_integration_hook_build_record.cmake
        -DWORK_DIR=${CMAKE_BINARY_DIR}/package-check-test
        -DIMPORTS_TOOL=${AUTO_PICK_IMPORTS_TOOL}
        -DCHROOT=${AUTO_PICK_CHROOT}
        -P ${PROJECT_SOURCE_DIR}/cmake/package_check_test.cmake)
    set_tests_properties(package.check_refuses_broken_archives
      PROPERTIES LABELS package TIMEOUT 600)
  endif()
endif()
