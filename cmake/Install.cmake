# What `cmake --install` puts under the prefix: the programs, the manual page, the desktop entry
# with its icons and AppStream metadata, the shell completions and the documents. The manual
# page and the completions are made from the option table, the icons from a frame of the
# animation, so none of them can drift from the program.

set(DOTSPHERE_APPSTREAM_ID example.dotsphere.dotsphere)
# The home page and the screenshot published there, where the build names one.
set(DOTSPHERE_APPSTREAM_LINKS "")
if(DOTSPHERE_HOMEPAGE)
  string(CONCAT DOTSPHERE_APPSTREAM_LINKS "  <url type=\"homepage\">${DOTSPHERE_HOMEPAGE}</url>\n"
                "  <screenshots>\n    <screenshot type=\"default\">\n"
                "      <caption>The window at its default size</caption>\n"
                "      <image>${DOTSPHERE_HOMEPAGE}/docs/window.png</image>\n    </screenshot>\n  </screenshots>\n")
endif()

set(icons ${PROJECT_BINARY_DIR}/icons)
set(reference ${PROJECT_BINARY_DIR}/reference)
file(MAKE_DIRECTORY ${icons} ${reference}/bash ${reference}/zsh ${reference}/fish)

add_executable(dotsphere_icon tools/icon.cpp tools/icon_drawing.cpp src/host/picture/palette.cpp)
target_link_libraries(dotsphere_icon PRIVATE dotsphere_system_${DOTSPHERE_BACKEND} PNG::PNG)
set(icon_sizes 16 24 32 48 64 128 256)
set(icon_files ${icons}/dotsphere.svg ${icons}/window_icon.cpp)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_files ${icons}/${size}x${size}/dotsphere.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
                   COMMAND dotsphere_icon ${icons}
                   DEPENDS dotsphere_icon
                   COMMENT "Drawing the icons from a frame of the animation" VERBATIM)

add_executable(dotsphere_reference tools/reference.cpp)
target_link_libraries(dotsphere_reference PRIVATE dotsphere_cli_${DOTSPHERE_BACKEND})
find_program(DOTSPHERE_GZIP gzip REQUIRED)
set(DOTSPHERE_MANUAL ${reference}/dotsphere.6)
add_custom_command(OUTPUT ${DOTSPHERE_MANUAL} ${DOTSPHERE_MANUAL}.gz
                   COMMAND dotsphere_reference ${DOTSPHERE_MANUAL} manual ${PROJECT_VERSION} ${DOTSPHERE_RELEASE_DATE}
                           ${DOTSPHERE_PROGRAMS}
                   COMMAND ${DOTSPHERE_GZIP} -9nkf ${DOTSPHERE_MANUAL}
                   DEPENDS dotsphere_reference
                   COMMENT "Writing the manual page from the option table" VERBATIM)
set(reference_files ${DOTSPHERE_MANUAL} ${DOTSPHERE_MANUAL}.gz ${reference}/zsh/_dotsphere)
add_custom_command(OUTPUT ${reference}/zsh/_dotsphere
                   COMMAND dotsphere_reference ${reference}/zsh/_dotsphere zsh ${DOTSPHERE_PROGRAMS}
                   DEPENDS dotsphere_reference VERBATIM)
set(manual_links)
foreach(program IN LISTS DOTSPHERE_PROGRAMS)
  add_custom_command(OUTPUT ${reference}/bash/${program} ${reference}/fish/${program}.fish
                     COMMAND dotsphere_reference ${reference}/bash/${program} bash ${program}
                     COMMAND dotsphere_reference ${reference}/fish/${program}.fish fish ${program}
                     DEPENDS dotsphere_reference VERBATIM)
  list(APPEND reference_files ${reference}/bash/${program} ${reference}/fish/${program}.fish)
  if(NOT program STREQUAL "dotsphere")
    # The other back end's program has the same manual page.
    file(CREATE_LINK dotsphere.6.gz ${reference}/${program}.6.gz SYMBOLIC)
    list(APPEND manual_links ${reference}/${program}.6.gz)
  endif()
endforeach()

# The icons are drawn once, before the host library (which holds the window's icon) builds.
add_custom_target(dotsphere_icons ALL DEPENDS ${icon_files})
add_dependencies(dotsphere_host dotsphere_icons)
add_custom_target(dotsphere_reference_files ALL DEPENDS ${reference_files})

configure_file(data/dotsphere.metainfo.xml.in ${reference}/${DOTSPHERE_APPSTREAM_ID}.metainfo.xml @ONLY)

# On Windows the program is one file that carries its libraries: the ZIP holds it and its
# screensaver (the same program without a console, named .scr), the README,
# the licence, and the licences of what it carries (script/windows puts them beside the
# libraries it builds).
if(WIN32)
  install(TARGETS dotsphere RUNTIME DESTINATION .)
  if(TARGET dotsphere_screensaver)
    install(TARGETS dotsphere_screensaver RUNTIME DESTINATION .)
  endif()
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
  if(DOTSPHERE_WINDOWS_DEPS AND EXISTS ${DOTSPHERE_WINDOWS_DEPS}/share/licences)
    install(DIRECTORY ${DOTSPHERE_WINDOWS_DEPS}/share/licences/ DESTINATION licences)
  endif()
  return()
endif()

# Under /usr, as in the Debian package, a game's programs go in /usr/games and zsh
# completions in Debian's vendor folder; under any other prefix the programs go in its bin
# folder, which is on PATH (~/.local/bin, /usr/local/bin), and the completions where zsh
# looks by default. The prefix is only known when installing, since `cmake --install
# --prefix` and cpack choose it.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  set(dotsphere_programs games)
  set(dotsphere_zsh_completions ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(dotsphere_programs ${CMAKE_INSTALL_BINDIR})
  set(dotsphere_zsh_completions ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()")
install(TARGETS ${DOTSPHERE_PROGRAMS} RUNTIME DESTINATION "\${dotsphere_programs}")
# The video recorder where the programs look for it, relative to their own folder; a private
# module, not a library for others to link, so it needs no ldconfig.
if(TARGET dotsphere_video)
  install(TARGETS dotsphere_video LIBRARY DESTINATION ${DOTSPHERE_VIDEO_MODULE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${DOTSPHERE_MANUAL}.gz ${manual_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/dotsphere.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The screensaver daemons' files, in /usr alone. MATE's screensaver lists the entries in the
# screensavers folder of XDG's data folders, but runs only a program in its own folders or in
# xscreensaver's, /usr/libexec/xscreensaver among them: there a link to the program. xscreensaver
# lists only the modules named in its `programs` resource, which no file can add to; its
# settings dialog describes one named there from its configuration folder.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL ${PROJECT_SOURCE_DIR}/data/screensaver/dotsphere.desktop
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers\")
  file(INSTALL ${PROJECT_SOURCE_DIR}/data/screensaver/dotsphere.xml
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/xscreensaver/config\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver\")
  file(CREATE_LINK ../../games/dotsphere \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver/dotsphere\"
       SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver/dotsphere\")
endif()")
install(FILES ${reference}/${DOTSPHERE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS icon_sizes)
  install(FILES ${icons}/${size}x${size}/dotsphere.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${icons}/dotsphere.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(program IN LISTS DOTSPHERE_PROGRAMS)
  install(FILES ${reference}/bash/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${reference}/fish/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
install(FILES ${reference}/zsh/_dotsphere DESTINATION "\${dotsphere_zsh_completions}")
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
