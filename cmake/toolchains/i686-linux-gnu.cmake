# 32-bit x86 Linux with Debian's cross compiler and the i386 multiarch libraries
# (dpkg --add-architecture i386): the x87 back end on a 32-bit machine. An x86-64 kernel
# built to run 32-bit programs runs the tests itself, on the real processor; elsewhere they
# run under qemu-i386. DOTSPHERE_I686_EMULATOR=ON chooses qemu-i386 all the same.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(dotsphere_cross_triplet i686-linux-gnu)
set(dotsphere_cross_multiarch i386-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")

# Whether this kernel runs a 32-bit x86 program: build the smallest one and start it.
if(NOT DEFINED DOTSPHERE_I686_EMULATOR)
  set(probe "${CMAKE_BINARY_DIR}/i686-probe")
  file(WRITE "${probe}.c" "int main(void) { return 0; }\n")
  execute_process(COMMAND "${CMAKE_C_COMPILER}" "${probe}.c" -o "${probe}" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    execute_process(COMMAND "${probe}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  endif()
  file(REMOVE "${probe}" "${probe}.c")
  if(status EQUAL 0)
    set(emulate OFF)
  else()
    set(emulate ON)
  endif()
  set(DOTSPHERE_I686_EMULATOR ${emulate} CACHE BOOL "Run the i686 programs under qemu-i386, not on this processor")
endif()
# CMake's own test projects read this file too: they take the answer instead of asking again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DOTSPHERE_I686_EMULATOR)
# CMake runs a cross-compiled program at build time (the icons) and in the tests only through
# an emulator; where none is needed, env stands in, starting the program as it is.
if(DOTSPHERE_I686_EMULATOR)
  find_program(DOTSPHERE_QEMU_I386 qemu-i386 REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_QEMU_I386}")
else()
  find_program(DOTSPHERE_ENV env REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DOTSPHERE_ENV}")
  set(DOTSPHERE_RUNS_ON_THIS_PROCESSOR TRUE)
endif()
