# 64-bit IBM Z Linux with Debian's cross compiler: big-endian, and long double is IEEE binary128
# there, so the build picks the soft back end. Debian's security archive carries no s390x, so
# its libraries cannot sit beside this machine's in dpkg (a multiarch library has one version on
# every architecture): script/cross unpacks Debian's s390x packages into
# DOTSPHERE_S390X_LIBRARIES instead. Programs and tests run under qemu-s390x.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
if(NOT IS_DIRECTORY "${DOTSPHERE_S390X_LIBRARIES}/usr/lib/s390x-linux-gnu")
  message(FATAL_ERROR "dotsphere: no s390x libraries in '${DOTSPHERE_S390X_LIBRARIES}' (script/cross unpacks them)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DOTSPHERE_S390X_LIBRARIES)
set(libraries "${DOTSPHERE_S390X_LIBRARIES}")
set(CMAKE_FIND_ROOT_PATH "${libraries}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${libraries}/usr/lib/s390x-linux-gnu/pkgconfig:${libraries}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${libraries}")
# The compiler searches its own C library's folders, not these: gmp.h sits in the multiarch
# one, and the linker meets libz and libgmp only as what libpng and MPFR need.
set(CMAKE_C_FLAGS_INIT "-isystem ${libraries}/usr/include/s390x-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${libraries}/usr/include/s390x-linux-gnu")
set(library_path "${libraries}/usr/lib/s390x-linux-gnu:${libraries}/lib/s390x-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
# Programs run under qemu-s390x with the cross compiler's C library as their root and these
# libraries on their path, through a script of this build's own, so that a caller starts them
# with one word as it starts the other emulated builds'.
find_program(DOTSPHERE_QEMU_S390X qemu-s390x REQUIRED)
if(NOT CMAKE_IN_TRY_COMPILE)
  set(DOTSPHERE_QEMU_RUN "${CMAKE_BINARY_DIR}/qemu-run")
  file(WRITE "${DOTSPHERE_QEMU_RUN}.new"
       "#!/bin/sh\n"
       "# Runs an s390x program of this build under qemu.\n"
       "exec '${DOTSPHERE_QEMU_S390X}' -L /usr/s390x-linux-gnu -E 'LD_LIBRARY_PATH=${library_path}' \"$@\"\n")
  file(CHMOD "${DOTSPHERE_QEMU_RUN}.new" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  file(RENAME "${DOTSPHERE_QEMU_RUN}.new" "${DOTSPHERE_QEMU_RUN}")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_QEMU_RUN}")
endif()
