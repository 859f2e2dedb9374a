# Makes the source archive as a release does (cpack with a build's
# CPackSourceConfig.cmake), three times over, and checks that a commit has
# one: from this checkout; from a fresh clone of its commit, packed by a
# build folder out/ inside the clone; and from a git worktree (whose .git is
# a file) of a clone made later, by another user where this runs as root
# (nobody) and with another umask, that also holds a copy of that build
# folder out/ while a build folder of its own packs it. Each making prints
# no warning and writes a SHA-256 file that matches its archive, each
# archive holds exactly the commit's files (git ls-files) under one folder,
# each file with the commit's time, and all three are the same bytes.
#
# cmake -DWORK_DIR= -DBUILD_DIR= -DSOURCE_DIR= -DPACKAGE= -DGIT= -DGENERATOR=
#       [-DMAKE_PROGRAM=] [-DSETPRIV=] -P source_package_test.cmake

cmake_minimum_required(VERSION 3.25)

# The clones live in the system's temporary folder, which the other user
# can reach wherever the build is.
if(DEFINED ENV{TMPDIR})
  set(tmp $ENV{TMPDIR})
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 name)
set(clones ${tmp}/auto_pick_source_test.${name})

function(fail)
  string(JOIN "" message ${ARGN})
  file(REMOVE_RECURSE ${clones})
  message(FATAL_ERROR "${message}")
endfunction()

# Runs a command; its output is left in `output`, and a failure names `what`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("${what} failed (${rc}): ${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The lines a command prints, as a sorted list.
function(lines_of out what)
  run("${what}" ${ARGN})
  string(REGEX REPLACE "\n$" "" output "${output}")
  string(REPLACE "\n" ";" output "${output}")
  list(SORT output)
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR} ${clones})
run("git rev-parse" ${GIT} -C ${SOURCE_DIR} rev-parse --verify HEAD^{commit})
string(STRIP "${output}" commit)
run("git log" ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct ${commit})
string(STRIP "${output}" commit_time)

set(configure ${CMAKE_COMMAND} -G ${GENERATOR} -DAUTO_PICK_BUILD_BENCHMARKS=OFF)
if(MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()

# Packs with `config` into `dir` (with `as` before cpack, to run it as
# another user), and checks the making and what it made; the archive's
# SHA-256 is left in `hash`.
function(pack what config dir)
  run("${what}: cpack" ${ARGN} ${CMAKE_CPACK_COMMAND} --config ${config} -B ${dir})
  if(output MATCHES "[Ww]arning")
    fail("${what}: making the source archive warned:\n${output}")
  endif()
  set(archive ${dir}/${PACKAGE}.tar.gz)
  if(NOT EXISTS ${archive} OR NOT EXISTS ${archive}.sha256)
    fail("${what}: cpack made no ${archive} with its SHA-256 file: ${output}")
  endif()
  file(SHA256 ${archive} archive_hash)
  file(READ ${archive}.sha256 said)
  if(NOT said STREQUAL "${archive_hash}  ${PACKAGE}.tar.gz\n")
    fail("${what}: the SHA-256 file says '${said}', not the archive's ${archive_hash}")
  endif()

  lines_of(listing "${what}: listing ${archive}" ${CMAKE_COMMAND} -E tar tf ${archive})
  set(held "")
  foreach(entry IN LISTS listing)
    if(NOT entry MATCHES "^${PACKAGE}/")
      fail("${what}: ${archive} holds '${entry}' outside its folder ${PACKAGE}/")
    endif()
    if(NOT entry MATCHES "/$")
      string(REGEX REPLACE "^${PACKAGE}/" "" entry "${entry}")
      list(APPEND held "${entry}")
    endif()
  endforeach()
  list(SORT held)
  if(NOT held STREQUAL tracked)
    set(extra ${held})
    list(REMOVE_ITEM extra ${tracked})
    set(missing ${tracked})
    list(REMOVE_ITEM missing ${held})
    list(LENGTH extra extras)
    list(JOIN extra "', '" extra)
    list(JOIN missing "', '" missing)
    fail("${what}: ${archive} is not the commit's files: it also holds ${extras} files "
         "('${extra}') and lacks '${missing}'")
  endif()
  set(hash ${archive_hash} PARENT_SCOPE)
endfunction()

# A fresh clone of the commit, packed by a build folder inside it.
set(clone ${clones}/clone)
run("git clone" ${GIT} clone --quiet --no-checkout ${SOURCE_DIR} ${clone})
run("git checkout" ${GIT} -C ${clone} checkout --quiet --detach ${commit})
lines_of(tracked "git ls-files" ${GIT} -C ${clone} ls-files)
run("configuring the clone" ${configure} -S ${clone} -B ${clone}/out)
pack("from a clone" ${clone}/out/CPackSourceConfig.cmake ${WORK_DIR}/clone)
set(clone_hash ${hash})

# Made from a folder of another checkout (a project that holds the
# project's files in one of its own), the archive would be that project's:
# the making stops instead.
set(nested ${WORK_DIR}/nested.tar.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -DCPACK_PACKAGE_FILE_NAME=${PACKAGE}
                        -DCPACK_SOURCE_PACKAGE_FILE_NAME=${PACKAGE} -DCPACK_PACKAGE_FILES=${nested}
                        -DCPACK_AUTO_PICK_SOURCE_DIR=${clone}/cmake -DCPACK_AUTO_PICK_GIT=${GIT}
                        -P ${clone}/cmake/source_archive.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "[ \n]+" " " out "${out}")  # CMake wraps its error messages
if(rc EQUAL 0 OR EXISTS ${nested}
   OR NOT out MATCHES "is the folder 'cmake/' of a git checkout, not one of its own")
  fail("making the source archive from the folder cmake/ of a checkout did not stop (${rc}):\n"
       "${out}")
endif()

# The same from this checkout.
pack("from the checkout" ${BUILD_DIR}/CPackSourceConfig.cmake ${WORK_DIR}/checkout)
set(checkout_hash ${hash})

# The other maker: nobody where this runs as root, with a home of its own
# and umask 077, in a folder it may write. It clones the clone, which is
# not its own (git must be told to trust it), and makes a worktree of that.
set(other ${clones}/other)
file(MAKE_DIRECTORY ${other}/home)
file(CHMOD ${other} ${other}/home DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
file(WRITE ${clones}/trust "[safe]\n\tdirectory = *\n")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as "")
set(who "this user")
if(SETPRIV AND uid STREQUAL "0")
  set(as ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)
  set(who "nobody")
endif()
list(APPEND as ${CMAKE_COMMAND} -E env HOME=${other}/home sh -c "umask 077 && exec \"$@\"" sh)
set(worktree ${other}/worktree)
run("${who}: git clone" ${as} ${CMAKE_COMMAND} -E env GIT_CONFIG_GLOBAL=${clones}/trust
    ${GIT} clone --quiet --no-checkout ${clone} ${other}/repository)
run("${who}: git worktree add" ${as} ${GIT} -C ${other}/repository worktree add --quiet
    --detach ${worktree} ${commit})
run("${who}: copying a build folder in" ${as} ${CMAKE_COMMAND} -E copy_directory ${clone}/out
    ${worktree}/out)
run("${who}: configuring the worktree" ${as} ${configure} -S ${worktree} -B ${worktree}/build)
pack("${who}, from a worktree" ${worktree}/build/CPackSourceConfig.cmake ${other}/release ${as})
set(other_hash ${hash})

# Each file with the commit's time.
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
run("unpacking" ${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf
    ${WORK_DIR}/clone/${PACKAGE}.tar.gz)
foreach(file IN LISTS tracked)
  file(TIMESTAMP ${unpacked}/${PACKAGE}/${file} time "%s" UTC)
  if(NOT time STREQUAL commit_time)
    fail("${file} has the time ${time} in the source archive, not the commit's ${commit_time}")
  endif()
endforeach()

if(NOT checkout_hash STREQUAL clone_hash OR NOT other_hash STREQUAL clone_hash)
  fail("the source archive of ${commit} is not one file: ${clone_hash} from a clone, "
       "${checkout_hash} from ${SOURCE_DIR}, ${other_hash} made by ${who} from a worktree")
endif()

file(REMOVE_RECURSE ${WORK_DIR} ${clones})
