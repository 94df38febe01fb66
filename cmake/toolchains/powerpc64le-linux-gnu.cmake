# 64-bit little-endian POWER Linux with Debian's cross compiler and the ppc64el multiarch
# libraries (dpkg --add-architecture ppc64el). long double is IBM's double-double there, so the
# build picks the soft back end; programs and tests run under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(dotsphere_cross_triplet powerpc64le-linux-gnu)
set(dotsphere_cross_multiarch powerpc64le-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
find_program(DOTSPHERE_QEMU_PPC64LE qemu-ppc64le REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_QEMU_PPC64LE}")
