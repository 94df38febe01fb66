# 64-bit ARM Linux with Debian's cross compiler and the arm64 multiarch libraries
# (dpkg --add-architecture arm64). There is no 80-bit long double there, so the build picks
# the soft back end (MPFR's program beside it); programs and tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(dotsphere_cross_triplet aarch64-linux-gnu)
set(dotsphere_cross_multiarch aarch64-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
find_program(DOTSPHERE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_QEMU_AARCH64}")
