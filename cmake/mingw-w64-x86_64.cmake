# Windows x86-64 with mingw-w64 and its POSIX thread model, which
# std::thread needs. On Linux this is a cross build, and the top-level
# CMakeLists.txt runs the tests under wine; on Windows, with MinGW's own
# g++ on PATH, the same file makes a native build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# GoogleTest's own build wants the C compiler too.
if(NOT CMAKE_CXX_COMPILER)
  find_program(AUTO_PICK_MINGW_CXX
    NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ g++ REQUIRED)
  set(CMAKE_CXX_COMPILER ${AUTO_PICK_MINGW_CXX})
endif()
if(NOT CMAKE_C_COMPILER)
  find_program(AUTO_PICK_MINGW_CC
    NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc gcc REQUIRED)
  set(CMAKE_C_COMPILER ${AUTO_PICK_MINGW_CC})
endif()

if(NOT CMAKE_HOST_WIN32)
  set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()

# Every executable carries its runtime (libstdc++, libgcc, winpthread), so
# that it starts with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
