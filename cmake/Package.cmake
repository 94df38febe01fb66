# The Debian package: `cpack -G DEB` in the build folder. Its runtime dependencies are computed
# by dpkg-shlibdeps from the libraries the programs and the video recorder module link.

# Whoever makes the package maintains it, so there is no default address: the setting, or else
# DEBFULLNAME and DEBEMAIL, which Debian's packaging tools read for the same purpose. Without
# either, cpack refuses to make the package (PackageCheck.cmake).
set(DOTSPHERE_MAINTAINER "" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL>)")
set(dotsphere_maintainer "${DOTSPHERE_MAINTAINER}")
if(NOT dotsphere_maintainer AND DEFINED ENV{DEBEMAIL})
  if(DEFINED ENV{DEBFULLNAME})
    set(dotsphere_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(dotsphere_maintainer "$ENV{DEBEMAIL}")
  endif()
endif()

set(CPACK_PACKAGE_NAME dotsphere)
# Windows: dotsphere-VERSION-windows-x86_64.zip, `cpack -G ZIP` in the build folder.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dotsphere-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()
set(CPACK_PACKAGE_VENDOR "the dotsphere authors")
set(CPACK_PACKAGE_CONTACT "${dotsphere_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(DOTSPHERE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DOTSPHERE_HOMEPAGE}")
  set(copyright_source "Source: ${DOTSPHERE_HOMEPAGE}\n")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageCheck.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "201 dots placed at random on a sphere turn about three axes and move
towards and away from the viewer for 400 frames, shaded by depth and
drawn into a 320x200, 256-colour frame buffer, exactly as the original
self-running VGA program computed them.
.
It shows the animation in a window or in the terminal, and can keep
every frame as a PNG image or record the run as a GIF, an animated PNG,
or a video to share (MP4, WebM).")

# The release date as RFC 5322 wants it, with its day of the week (Sakamoto's method).
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date "${DOTSPHERE_RELEASE_DATE}")
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${month} - 1")
list(GET month_offsets ${month_index} month_offset)
list(GET months ${month_index} month_name)
set(y ${year})
if(month LESS 3)
  math(EXPR y "${year} - 1")
endif()
math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_offset} + ${day}) % 7")
list(GET weekdays ${weekday} weekday_name)

# What a Debian package must carry besides: the copyright file in its machine-readable form
# and a changelog in Debian's format (CHANGELOG.md beside it has the details).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" license_terms "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REGEX REPLACE "\n$" "" license_terms "${license_terms}")
string(REGEX REPLACE "\n" "\n " license_terms "${license_terms}")
file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dotsphere
${copyright_source}
Files: *
Copyright: ${year} the dotsphere authors
License: Expat
 ${license_terms}
")

file(WRITE ${PROJECT_BINARY_DIR}/debian/changelog
"dotsphere (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; the changes are listed in CHANGELOG.md.

 -- ${dotsphere_maintainer}  ${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000
")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                   COMMAND ${DOTSPHERE_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(dotsphere_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
# Installed only under /usr, where the package and any distribution put them.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
endif()")

include(CPack)
