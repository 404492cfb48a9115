# Included after project() by the handheld toolchain when it links statically
# (SEPTANTE_STATIC_DEPS): find_library, as used by pkg_check_modules and the
# Find modules, then finds the static archives and never a shared library,
# which "-static" could not link.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
