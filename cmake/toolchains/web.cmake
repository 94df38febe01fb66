# WebAssembly for a web page, with Debian's emscripten (or the one EMSCRIPTEN_ROOT names).
# long double is binary128 there, so the build uses the MPFR back end, with GMP and MPFR built
# from source by script/web. Programs and tests run under node.
if(NOT DEFINED DOTSPHERE_EMSCRIPTEN_ROOT)
  if(DEFINED ENV{EMSCRIPTEN_ROOT})
    set(DOTSPHERE_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
  else()
    set(DOTSPHERE_EMSCRIPTEN_ROOT /usr/share/emscripten)
  endif()
endif()
if(NOT EXISTS "${DOTSPHERE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "dotsphere: no emscripten in ${DOTSPHERE_EMSCRIPTEN_ROOT} (install the emscripten package, "
                      "or set EMSCRIPTEN_ROOT)")
endif()
include("${DOTSPHERE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DOTSPHERE_EMSCRIPTEN_ROOT)

# emscripten's loader of this version breaks on node's own fetch, and node finds Debian's
# JavaScript modules (which emscripten's tools use) only when told where they are.
find_program(DOTSPHERE_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_NODE};--no-experimental-fetch")
# emcc runs node at link time, whoever starts the build.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER /usr/bin/env NODE_PATH=/usr/share/nodejs)
endif()
set(DOTSPHERE_PLATFORM web CACHE STRING "The platform the program runs on")
