# 64-bit little-endian POWER Linux with Debian's cross compiler and the ppc64el multiarch
# libraries (dpkg --add-architecture ppc64el). long double is IBM's double-double there, so the
# build picks the soft back end; programs and tests run under qemu-ppc64le.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/powerpc64le-linux-gnu/pkgconfig:/usr/share/pkgconfig")
find_program(DOTSPHERE_QEMU_PPC64LE qemu-ppc64le REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_QEMU_PPC64LE}")
