# Cross build for Linux on ppc64le, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(cross_triple powerpc64le-linux-gnu)
set(cross_qemu ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
