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
# Static libraries only: a .dll.a import library would make the program need a DLL that
# Windows does not have. The platform's rules, read after this file, would look for .dll.a
# first, so the choice is made in a file read after them.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/x86_64-w64-mingw32-static.cmake")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ENV{PKG_CONFIG_LIBDIR} "${DOTSPHERE_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# Programs run under Wine in a prefix of this build's own (the first start in a new prefix
# takes seconds to set it up, later ones about one), with Wine's own messages off: what reaches
# stderr is the program's. The 64-bit loader itself, as Debian's wine script would pick it, but
# without that script's note that the 32-bit Wine is missing. Wine reads the Unix side's names
# and arguments in the locale's character set: UTF-8, whatever the caller's locale.
find_program(DOTSPHERE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(DOTSPHERE_WINE64 wine64 REQUIRED)
# The libraries built with this file (script/windows) run nothing: they need no Wine prefix.
option(DOTSPHERE_RUN_UNDER_WINE "Run this build's programs under Wine" ON)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DOTSPHERE_RUN_UNDER_WINE)
if(DOTSPHERE_RUN_UNDER_WINE AND NOT CMAKE_IN_TRY_COMPILE)
  set(DOTSPHERE_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
  file(WRITE "${DOTSPHERE_WINE_RUN}.new"
       "#!/bin/sh\n"
       "# Runs a Windows program of this build under Wine.\n"
       "LC_ALL=C.UTF-8 WINEPREFIX='${CMAKE_BINARY_DIR}/wine' WINEDEBUG=-all WINELOADER='${DOTSPHERE_WINE64}' \\\n"
       "  WINEDLLOVERRIDES='mscoree,mshtml=' exec '${DOTSPHERE_WINE64}' \"$@\"\n")
  file(CHMOD "${DOTSPHERE_WINE_RUN}.new" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  file(RENAME "${DOTSPHERE_WINE_RUN}.new" "${DOTSPHERE_WINE_RUN}")
  # Set up once, before the build runs its first programs under it, several at a time.
  if(NOT EXISTS "${CMAKE_BINARY_DIR}/wine/system.reg")
    message(STATUS "dotsphere: setting up this build's Wine prefix")
    execute_process(COMMAND "${DOTSPHERE_WINE_RUN}" wineboot.exe --init OUTPUT_QUIET ERROR_QUIET)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_WINE_RUN}")
endif()
