# cmake -DRECORD=<file> [-DFROM=<file> [-DSOURCES=<file>]] -P hook_build_record.cmake
#
# The build's record of a hook it makes. Without FROM it marks a build of
# the hook begun: a fresh token, each build's own. With FROM it marks the
# hook built: the token of the build that began it, then the SHA-256 and
# path of each source SOURCES lists (after the folders relative ones are
# in), as the hook was built from them. A copy of the build tree keeps
# both, whatever times its files are given. It never fails: a record that
# cannot be made must not stop a build.
cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED FROM)
  string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
  string(RANDOM LENGTH 32 token)
  file(WRITE "${RECORD}" "${now} ${token}\n")
  return()
endif()
if(NOT EXISTS "${FROM}")
  return()
endif()
file(READ "${FROM}" record)
if(DEFINED SOURCES AND EXISTS "${SOURCES}")
  # Read line by line, never as a list: a path may hold a "[".
  file(READ "${SOURCES}" listed)
  set(folders "")
  while(NOT listed STREQUAL "")
    string(FIND "${listed}" "\n" end)
    if(end EQUAL -1)
      set(line "${listed}")
      set(listed "")
    else()
      string(SUBSTRING "${listed}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${listed}" ${next} -1 listed)
    endif()
    if(NOT DEFINED source_folder)
      set(source_folder "${line}")
      continue()
    elseif(NOT DEFINED binary_folder)
      set(binary_folder "${line}")
      continue()
    elseif(line STREQUAL "")
      continue()
    endif()
    set(path "${line}")
    if(NOT IS_ABSOLUTE "${path}")
      if(EXISTS "${source_folder}/${path}")
        set(path "${source_folder}/${path}")
      else()
        set(path "${binary_folder}/${path}")
      endif()
    endif()
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      file(SHA256 "${path}" hash)
      string(APPEND record "${hash} ${path}\n")
    endif()
  endwhile()
endif()
file(WRITE "${RECORD}" "${record}")
