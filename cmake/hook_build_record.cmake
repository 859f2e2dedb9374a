# cmake -DRECORD=<file> [-DFROM=<file>] -P hook_build_record.cmake
#
# The build's record of a hook it makes. Without FROM it marks a build of
# the hook begun: a fresh token, each build's own. With FROM it marks the
# hook built, by copying the token of the build that began it. It never
# fails: a record that cannot be made must not stop a build.
cmake_minimum_required(VERSION 3.22)

if(DEFINED FROM)
  if(EXISTS "${FROM}")
    file(READ "${FROM}" token)
    file(WRITE "${RECORD}" "${token}")
  endif()
else()
  string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
  string(RANDOM LENGTH 32 token)
  file(WRITE "${RECORD}" "${now} ${token}\n")
endif()
