# Read after the platform's rules, which look for import libraries (.dll.a) before static ones.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
