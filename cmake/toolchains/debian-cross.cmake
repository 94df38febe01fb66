# What the Linux cross builds share, included by their toolchain files once they have set
# CMAKE_SYSTEM_PROCESSOR, dotsphere_cross_triplet (the cross compiler's, such as
# aarch64-linux-gnu) and dotsphere_cross_multiarch (the folder of the foreign libraries that
# dpkg --add-architecture installs): Debian's cross compiler and those libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${dotsphere_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${dotsphere_cross_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${dotsphere_cross_multiarch})
# pkg-config must see the foreign .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${dotsphere_cross_multiarch}/pkgconfig:/usr/share/pkgconfig")
