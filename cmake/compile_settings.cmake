# How the project's own code is compiled and linked, for this folder and
# below only.

# The project's own build warns of what a parent commonly turns on, and
# its CI takes each warning as an error. In a parent's build the suite's
# code is not the parent's to be warned of: its -Werror (or -Werror=padded)
# with warnings of its own choosing must not stop its build, whose hook
# waits for the suite's runner.
if(AUTO_PICK_OWN_BUILD)
  add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
  if(DEFINED ENV{CI} AND NOT DEFINED CMAKE_COMPILE_WARNING_AS_ERROR)
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
  endif()
else()
  add_compile_options(-w)
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
endif()
# The suite's code throws and catches, and GoogleTest needs run-time type
# information: a parent's -fno-exceptions or -fno-rtti, which come first on
# the command line, are undone for the suite's targets.
add_compile_options(-fexceptions -frtti)
# Failure locations and registry positions name files relative to the
# project's own folder, wherever its sources live.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# The suite starts once per run and the stand-in once per case: with the
# C++ runtime linked in, a program starts in about 3 ms instead of 5.
# Sanitizers need the shared runtime. A Windows program carries its whole
# runtime (libstdc++, libgcc, winpthread), so that it starts with no DLL
# beside it.
set(AUTO_PICK_STATIC_RUNTIME "")
if(WIN32 AND MINGW)
  set(AUTO_PICK_STATIC_RUNTIME -static)
elseif(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(AUTO_PICK_STATIC_RUNTIME -static-libstdc++ -static-libgcc)
endif()

# A released Linux suite links everything in, the C library too, so that
# it starts on any Linux of its processor, whatever C library (or none) the
# system has: static-pie where the toolchain can, plainly static otherwise.
# The stand-in links the same way, to serve as the hook in a root that
# holds nothing else.
option(AUTO_PICK_STATIC_RELEASE "Link the suite and the stand-in fully static (Linux)" OFF)
set(AUTO_PICK_STATIC_PROGRAM "")
if(AUTO_PICK_STATIC_RELEASE AND NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-pie AUTO_PICK_HAVE_STATIC_PIE)
  if(AUTO_PICK_HAVE_STATIC_PIE)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(AUTO_PICK_STATIC_PROGRAM -static-pie)
  else()
    set(AUTO_PICK_STATIC_PROGRAM -static)
  endif()
  # Everything is linked in already; with -static-libgcc beside it, GCC's
  # driver links a static-pie program that crashes before main.
  set(AUTO_PICK_STATIC_RUNTIME "")
endif()

# Links an executable of the project as its own programs are linked.
function(autopick_link_like_the_suite target)
  target_link_options(${target} PRIVATE ${AUTO_PICK_STATIC_RUNTIME} ${AUTO_PICK_STATIC_PROGRAM})
endfunction()
