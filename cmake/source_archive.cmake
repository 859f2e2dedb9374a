# Run by CPack once it has made a package (CPACK_POST_BUILD_SCRIPTS), before
# it copies the package out and writes its SHA-256. For the source package
# it puts git's archive of the checkout's commit in place of CPack's (which
# holds nothing, since CPack is given nothing to stage): git takes each file
# as the commit has it, in the commit's order, owned by root, with fixed
# modes and the commit's time, so that the source archive of a commit is one
# file whoever makes it and when. CPack's own archive takes the times,
# owners, modes and order of the checkout, and whatever else lies in it (a
# build folder, the .git file of a worktree).

if(NOT CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  return()  # a release archive of the build, CPack's own
endif()

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "making the source archive: ${message}")
endfunction()

set(source ${CPACK_AUTO_PICK_SOURCE_DIR})
set(git ${CPACK_AUTO_PICK_GIT})
if(NOT git)
  fail("it is git's archive of the checkout's commit, and the configure found no git")
endif()
list(LENGTH CPACK_PACKAGE_FILES made)
if(NOT made EQUAL 1)
  fail("CPack made ${made} packages, not one: '${CPACK_PACKAGE_FILES}'")
endif()

# The folder must be the top of its own checkout: in a folder of another
# project's checkout, git would pack that project.
execute_process(COMMAND ${git} -C ${source} rev-parse --verify --show-prefix HEAD^{commit}
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("${source} is no git checkout with a commit: ${err}")
endif()
string(REGEX MATCH "^([^\n]*)\n([0-9a-f]+)\n$" said "${said}")
set(prefix "${CMAKE_MATCH_1}")
set(commit "${CMAKE_MATCH_2}")
if(NOT said OR NOT prefix STREQUAL "")
  fail("${source} is the folder '${prefix}' of a git checkout, not one of its own")
endif()

# The settings of whoever packs that would change the bytes: line ends
# converted on checkout, the modes' mask, and the compressor: git 2.38 and
# later compress with a gzip of their own, older ones with the system's,
# each to other bytes; GNU gzip -n gives the same bytes everywhere.
execute_process(COMMAND ${git} -C ${source} -c core.autocrlf=false -c tar.umask=0022
                        "-c" "tar.tar.gz.command=gzip -cn"
                        archive --format=tar.gz --prefix=${CPACK_PACKAGE_FILE_NAME}/
                        --output=${CPACK_PACKAGE_FILES} ${commit}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("git archive of ${commit} in ${source} failed: ${err}")
endif()
message(STATUS "The source archive of commit ${commit}")
