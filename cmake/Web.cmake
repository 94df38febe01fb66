# The web page: the animation in WebAssembly with the soft back end (WebAssembly has no 80-bit
# long double), run in the page's worker, and the page around it, in one folder (page/ in the
# build folder) that any static server serves. zlib and giflib come as their sources, and GMP
# and MPFR built for the tests' independent check, from DOTSPHERE_WEB_DEPS (script/web makes it
# from Debian's source packages). No libpng, SDL or FFmpeg: the page saves its PNG files with
# zlib alone.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "dotsphere: the web platform is built with emscripten: use the web preset (script/web)")
endif()
enable_language(C)

set(DOTSPHERE_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web-deps" CACHE PATH
    "GMP and MPFR built for WebAssembly (prefix/), zlib's and giflib's sources (zlib/, giflib/), as script/web makes them")
set(deps_prefix "${DOTSPHERE_WEB_DEPS}/prefix")
if(NOT EXISTS "${deps_prefix}/lib/libmpfr.a" OR NOT EXISTS "${DOTSPHERE_WEB_DEPS}/zlib/deflate.c"
   OR NOT EXISTS "${DOTSPHERE_WEB_DEPS}/giflib.version")
  message(FATAL_ERROR "dotsphere: no GMP, MPFR, zlib and giflib for WebAssembly in ${DOTSPHERE_WEB_DEPS}: run script/web")
endif()
file(STRINGS "${deps_prefix}/versions" deps_versions)

add_library(dotsphere_mpfr INTERFACE)
target_include_directories(dotsphere_mpfr SYSTEM INTERFACE "${deps_prefix}/include")
target_link_libraries(dotsphere_mpfr INTERFACE "${deps_prefix}/lib/libmpfr.a" "${deps_prefix}/lib/libgmp.a")

# zlib's compressor, as Debian's zlib1g has it: the PNG files must come out byte for byte.
set(zlib "${DOTSPHERE_WEB_DEPS}/zlib")
add_library(dotsphere_zlib STATIC ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/trees.c
                                  ${zlib}/zutil.c)
target_include_directories(dotsphere_zlib SYSTEM PUBLIC "${zlib}")
target_compile_options(dotsphere_zlib PRIVATE -w)
target_compile_definitions(dotsphere_zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)

# giflib's encoder, as Debian's libgif7 has it: the GIF files must come out as the programs'.
set(giflib "${DOTSPHERE_WEB_DEPS}/giflib")
file(STRINGS "${giflib}.version" DOTSPHERE_GIFLIB_VERSION)
add_library(dotsphere_giflib STATIC ${giflib}/egif_lib.c ${giflib}/gif_err.c ${giflib}/gif_hash.c ${giflib}/gifalloc.c
                                    ${giflib}/openbsd-reallocarray.c)
target_include_directories(dotsphere_giflib SYSTEM PUBLIC "${giflib}")
target_compile_options(dotsphere_giflib PRIVATE -w)

add_library(dotsphere_system_soft STATIC src/numeric/extended_soft.cpp src/numeric/sine_cosine.cpp
                                        ${DOTSPHERE_ANIMATION_SOURCES})
target_link_libraries(dotsphere_system_soft PUBLIC dotsphere_platform)
target_compile_definitions(dotsphere_system_soft PUBLIC DOTSPHERE_EXTENDED_SOFT)

add_library(dotsphere_system_mpfr STATIC EXCLUDE_FROM_ALL src/numeric/extended_mpfr.cpp ${DOTSPHERE_ANIMATION_SOURCES})
target_link_libraries(dotsphere_system_mpfr PUBLIC dotsphere_platform dotsphere_mpfr)
target_compile_definitions(dotsphere_system_mpfr PUBLIC DOTSPHERE_EXTENDED_MPFR)

add_library(dotsphere_page_host STATIC src/host/page/page_monitor.cpp src/host/output/png_bytes.cpp
                                       src/host/picture/palette.cpp src/host/picture/picture_layout.cpp
                                       src/host/picture/pixel_repeater.cpp
                                       src/host/recorders/gif_encoder.cpp src/host/recorders/changed_area.cpp)
target_link_libraries(dotsphere_page_host PUBLIC dotsphere_platform PRIVATE dotsphere_zlib dotsphere_giflib)

# The module: dotsphere.js holds the WebAssembly itself, so that a page opened from a folder, which
# may load scripts but fetch no other file, runs it too; it defines dotsphereAnswers() (answers.js),
# which the worker and the page's own thread both call. The page's thread also takes its keys and
# its pacer from it.
set(page "${PROJECT_BINARY_DIR}/page")
add_executable(dotsphere_page src/app/page_main.cpp src/app/page_controls.cpp src/host/viewer_keys.cpp)
target_link_libraries(dotsphere_page PRIVATE dotsphere_system_soft dotsphere_page_host)
target_compile_definitions(dotsphere_page PRIVATE DOTSPHERE_VERSION="${PROJECT_VERSION}")
set(page_exports _dotsphere_seed_from_clock _dotsphere_run _dotsphere_png_frame _dotsphere_encode_png
                 _dotsphere_png_bytes _dotsphere_palette _dotsphere_record_gif _dotsphere_gif_bytes
                 _dotsphere_page_facts _dotsphere_pace_begin _dotsphere_pace_start_from _dotsphere_pace_due
                 _dotsphere_pace_stepping _dotsphere_pace_frame_ended _dotsphere_pace_toggle_pause _dotsphere_pace_step
                 _dotsphere_pace_slower _dotsphere_pace_faster _dotsphere_pace_back_to_starting_rate
                 _dotsphere_pace_stop _dotsphere_pace_paused _dotsphere_pace_rate _dotsphere_pace_starting_rate)
list(JOIN page_exports "," page_exports)
# emmalloc: a fraction of the default allocator's size, and as fast for the run's small blocks.
target_link_options(dotsphere_page PRIVATE
  -sMALLOC=emmalloc -sMODULARIZE=1 -sEXPORT_NAME=DotsphereModule -sENVIRONMENT=web,worker -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  -sSINGLE_FILE=1 "--extern-post-js=${PROJECT_SOURCE_DIR}/web/answers.js"
  -sEXPORTED_FUNCTIONS=${page_exports} -sEXPORTED_RUNTIME_METHODS=HEAPU8,UTF8ToString -sINITIAL_MEMORY=8mb
  -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1mb -sFILESYSTEM=0 -sINCOMING_MODULE_JS_API=print,printErr,onAbort)
set_property(TARGET dotsphere_page APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/web/answers.js")
set_target_properties(dotsphere_page PROPERTIES OUTPUT_NAME dotsphere SUFFIX .js RUNTIME_OUTPUT_DIRECTORY "${page}")

# Programs that read and write the machine's own files under node, as the build and the tests run.
set(DOTSPHERE_NODE_PROGRAM_OPTIONS -sENVIRONMENT=node -sNODERAWFS=1 -sFORCE_FILESYSTEM=1 -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1)

# The page's icons, drawn from the frame the programs' icons are drawn from.
add_executable(dotsphere_page_icons tools/page_icons.cpp tools/icon_drawing.cpp src/host/picture/palette.cpp)
target_include_directories(dotsphere_page_icons PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(dotsphere_page_icons PRIVATE dotsphere_system_soft dotsphere_zlib)
target_link_options(dotsphere_page_icons PRIVATE ${DOTSPHERE_NODE_PROGRAM_OPTIONS})
set(page_icons "${page}/icon-192.png" "${page}/icon-512.png")
add_custom_command(OUTPUT ${page_icons} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dotsphere_page_icons> "${page}"
                   DEPENDS dotsphere_page_icons COMMENT "Drawing the page's icons from a frame of the animation" VERBATIM)

# The page's own files beside it, and the licence notices of everything in it.
set(page_sources index.html page.js worker.js manifest.webmanifest)
set(page_outputs)
foreach(file IN LISTS page_sources)
  add_custom_command(OUTPUT "${page}/${file}" COMMAND ${CMAKE_COMMAND} -E copy_if_different
                     "${PROJECT_SOURCE_DIR}/web/${file}" "${page}/${file}" DEPENDS "${PROJECT_SOURCE_DIR}/web/${file}")
  list(APPEND page_outputs "${page}/${file}")
endforeach()
list(GET deps_versions 2 DOTSPHERE_ZLIB_VERSION)
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" DOTSPHERE_LICENCE)
file(READ "${zlib}/LICENSE" DOTSPHERE_ZLIB_LICENCE)
file(READ "${giflib}/COPYING" DOTSPHERE_GIFLIB_LICENCE)
configure_file(web/licences.html.in "${page}/licences.html" @ONLY)
add_custom_target(dotsphere_page_files ALL DEPENDS ${page_outputs} ${page_icons})
add_dependencies(dotsphere_page dotsphere_page_files)

# The service worker that keeps every other part for a visit with no network, versioned by them.
set(page_parts ${page_sources} dotsphere.js licences.html icon-192.png icon-512.png)
list(TRANSFORM page_parts PREPEND "${page}/" OUTPUT_VARIABLE page_part_files)
add_custom_command(OUTPUT "${page}/service-worker.js"
                   COMMAND ${CMAKE_COMMAND} "-DPAGE=${page}" "-DPARTS=${page_parts}"
                           "-DTEMPLATE=${PROJECT_SOURCE_DIR}/web/service-worker.js.in"
                           -P "${PROJECT_SOURCE_DIR}/cmake/PageServiceWorker.cmake"
                   DEPENDS ${page_part_files} dotsphere_page "${PROJECT_SOURCE_DIR}/web/service-worker.js.in"
                           "${PROJECT_SOURCE_DIR}/cmake/PageServiceWorker.cmake" VERBATIM)
add_custom_target(dotsphere_page_offline ALL DEPENDS "${page}/service-worker.js")

if(DOTSPHERE_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
