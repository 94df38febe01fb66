# 64-bit Windows with Debian's mingw-w64 cross compiler, in its posix flavour (the win32 one has
# no std::thread). Everything is linked statically: Wine, like a plain Windows machine, has no
# libstdc++ or libwinpthread DLL to offer. Programs and tests run under Wine. The libraries that
# Debian does not build for mingw (SDL2, libpng, giflib) come from script/windows, which builds
# them from Debian's sources into DOTSPHERE_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DOTSPHERE_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${DOTSPHERE_WINDOWS_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DOTSPHERE_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: a .dll.a import library would make the program need the DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ENV{PKG_CONFIG_LIBDIR} "${DOTSPHERE_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
find_program(DOTSPHERE_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_WINE}")
