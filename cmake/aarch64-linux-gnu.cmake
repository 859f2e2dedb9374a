# Cross-builds for Linux on arm64 with Debian's g++-aarch64-linux-gnu;
# everything runs under qemu-user-static (Debian's qemu-user-static), the
# emulator CTest and the suite's cases start the programs with.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A program linked dynamically finds its loader and libraries under the
# target's root: -L here, QEMU_LD_PREFIX (set by the test presets) where the
# kernel starts one through binfmt_misc.
find_program(AUTO_PICK_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${AUTO_PICK_QEMU_AARCH64} -L ${CMAKE_FIND_ROOT_PATH})
