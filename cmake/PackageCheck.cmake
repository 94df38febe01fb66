# Read by cpack for each generator it runs. Without dpkg-shlibdeps, CPack would make a Debian
# package that depends on nothing, which installs and then cannot start: refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DOTSPHERE_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DOTSPHERE_SHLIBDEPS)
    message(FATAL_ERROR "dotsphere: the package's dependencies are computed by dpkg-shlibdeps: install dpkg-dev")
  endif()
  if(NOT CPACK_PACKAGE_CONTACT)
    message(FATAL_ERROR "dotsphere: the package names its maintainer: configure with "
                        "-DDOTSPHERE_MAINTAINER=\"Name <address>\" or set DEBFULLNAME and DEBEMAIL")
  endif()
endif()
