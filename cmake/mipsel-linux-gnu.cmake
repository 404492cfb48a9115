# Cross-compiles Septante for the handheld: little-endian 32-bit MIPS Linux.
#
#   cmake -S . -B build-handheld -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
#         -DSEPTANTE_SYSROOT=/path/to/sysroot
#
# tools/handheld.sh runs this with the toolchain and static libraries that
# tools/handheld_libs.sh builds for MIPS32 release 1 without an FPU: clang
# for mipsel-linux-musl with -march=mips32 -msoft-float, musl, compiler-rt,
# libc++, SDL 1.2, SDL_image, libpng, zlib, minizip and GoogleTest, every one
# compiled for release 1 with soft float, so the programs hold no
# floating-point and no release-2 instruction (but musl's rdhwr, which
# kernels emulate).
# Every setting below is a cache variable that also takes its default from the
# environment variable of the same name, so another toolchain (the device's
# own SDK) needs no edit:
#
#   SEPTANTE_CROSS_PREFIX  compiler prefix, "mipsel-linux-gnu-"
#   SEPTANTE_CC            the C compiler, "${SEPTANTE_CROSS_PREFIX}gcc"
#   SEPTANTE_CXX           the C++ compiler, "${SEPTANTE_CROSS_PREFIX}g++"
#   SEPTANTE_SYSROOT       the target's root: headers, libraries, pkg-config files
#   SEPTANTE_STATIC_DEPS   a folder of static libraries for the target, with
#                          pkg-config files (absolute paths) for sdl, SDL_image,
#                          libpng, zlib and minizip in lib/pkgconfig: the programs are
#                          then linked statically (-static) against it and the
#                          sysroot's static C and C++ libraries. Empty (the
#                          default): linked dynamically against the sysroot's
#                          shared libraries, as for a device's own SDK
#   SEPTANTE_MARCH         -march value, "mips32" (release 1, which every MIPS32
#                          handheld runs) by default; mips32r2, or empty for the
#                          compiler's default. It applies to the project's own
#                          code: the libraries linked must be built for the
#                          same processor (a device SDK's are)
#   SEPTANTE_EMULATOR      how the build host runs target programs (tests, the
#                          assembler of the test ROMs); "qemu-mipsel -L <sysroot>"
#                          by default, empty on a MIPS host
#
# The toolchain marks the build as the handheld's (SEPTANTE_HANDHELD): the CPU
# clock control is on and the PC keyboard's keys are off.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

# try_compile projects read this file again: hand them the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  SEPTANTE_CROSS_PREFIX SEPTANTE_CC SEPTANTE_CXX SEPTANTE_SYSROOT SEPTANTE_MARCH SEPTANTE_EMULATOR
  SEPTANTE_STATIC_DEPS)

macro(septante_cross_setting name default doc)
  if(NOT DEFINED ${name})
    if(DEFINED ENV{${name}})
      set(${name} "$ENV{${name}}")
    else()
      set(${name} "${default}")
    endif()
  endif()
  set(${name} "${${name}}" CACHE STRING "${doc}")
endmacro()

# Makes the folder setting `name` absolute; fails unless it is a folder
# holding the folders `inside` (a path, or empty).
macro(septante_require_folder name inside)
  get_filename_component(${name} "${${name}}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${${name}}/${inside}")
    message(FATAL_ERROR "${name}: ${${name}}/${inside} is not a folder")
  endif()
endmacro()

septante_cross_setting(SEPTANTE_CROSS_PREFIX "mipsel-linux-gnu-" "Cross compiler prefix")
septante_cross_setting(SEPTANTE_CC "${SEPTANTE_CROSS_PREFIX}gcc" "Cross C compiler")
septante_cross_setting(SEPTANTE_CXX "${SEPTANTE_CROSS_PREFIX}g++" "Cross C++ compiler")
septante_cross_setting(SEPTANTE_SYSROOT "" "Target root directory (headers, libraries)")
septante_cross_setting(SEPTANTE_MARCH "mips32" "-march for the target (empty: the compiler's default)")
septante_cross_setting(SEPTANTE_STATIC_DEPS ""
  "Folder of the target's static libraries and their pkg-config files (empty: link dynamically)")

if(SEPTANTE_SYSROOT STREQUAL "")
  message(FATAL_ERROR "Set SEPTANTE_SYSROOT to the mipsel sysroot (tools/handheld.sh builds one)")
endif()
septante_require_folder(SEPTANTE_SYSROOT "")
septante_cross_setting(SEPTANTE_EMULATOR "qemu-mipsel;-L;${SEPTANTE_SYSROOT}"
  "Command that runs target programs on the build host (a ;-list)")

set(CMAKE_C_COMPILER "${SEPTANTE_CC}")
set(CMAKE_CXX_COMPILER "${SEPTANTE_CXX}")
set(CMAKE_SYSROOT "${SEPTANTE_SYSROOT}")
if(NOT SEPTANTE_EMULATOR STREQUAL "")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${SEPTANTE_EMULATOR}")
endif()

# Position-dependent code: on MIPS, PIC reaches every global and every call
# through the GOT, a few per cent of the emulation loop.
set(septante_target_flags "-fno-pie")
if(NOT SEPTANTE_MARCH STREQUAL "")
  string(APPEND septante_target_flags " -march=${SEPTANTE_MARCH}")
endif()
set(CMAKE_C_FLAGS_INIT "${septante_target_flags}")
set(CMAKE_CXX_FLAGS_INIT "${septante_target_flags}")
if(SEPTANTE_CXX MATCHES "(^|[/-])g\\+\\+[-0-9.]*$")
  # g++ 12 warns falsely about std::string concatenations on 32-bit targets
  # once optimised (GCC bug 105329).
  string(PREPEND CMAKE_CXX_FLAGS_INIT "-Wno-restrict ")
endif()
if(SEPTANTE_STATIC_DEPS STREQUAL "")
  # The device's firmware carries its own, possibly older, C++ runtime.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-no-pie -static-libstdc++ -static-libgcc")
else()
  # Nothing from the device but its kernel: the C and C++ runtimes, SDL,
  # SDL_image, libpng, zlib and minizip are linked in.
  septante_require_folder(SEPTANTE_STATIC_DEPS "lib/pkgconfig")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -no-pie")
  # find_library, run after the platform's defaults are set, takes archives only.
  set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/StaticLibraries.cmake")
endif()

# Libraries, headers and pkg-config files come from the sysroot only;
# programs (the host's cmake, pkg-config, python3) from the host.
set(CMAKE_FIND_ROOT_PATH "${SEPTANTE_SYSROOT}" ${SEPTANTE_STATIC_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

string(REGEX REPLACE "-$" "" septante_triple "${SEPTANTE_CROSS_PREFIX}")
get_filename_component(septante_triple "${septante_triple}" NAME)
if(SEPTANTE_STATIC_DEPS STREQUAL "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SEPTANTE_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR}
    "${SEPTANTE_SYSROOT}/usr/lib/${septante_triple}/pkgconfig:${SEPTANTE_SYSROOT}/usr/lib/pkgconfig:${SEPTANTE_SYSROOT}/usr/share/pkgconfig")
else()
  # The static folder's pkg-config files name their paths in full, inside or
  # outside the sysroot, so none is prefixed with it.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_LIBDIR} "${SEPTANTE_STATIC_DEPS}/lib/pkgconfig")
endif()
unset(ENV{PKG_CONFIG_PATH})

set(SEPTANTE_HANDHELD ON CACHE BOOL "Build for the handheld (CPU clock control on, PC keys off)")
