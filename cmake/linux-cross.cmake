# Shared by the cross builds for other Linux architectures: Debian's cross
# compiler for `cross_triple`, executables linked statically so that
# qemu-user runs them without a target root, and qemu-user as the emulator
# through which CTest runs them (binfmt is not needed).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${cross_qemu})

# The tests build GoogleTest from the distribution's sources and take the
# build machine's Eigen, which is headers only.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's CMake package, headers only")
