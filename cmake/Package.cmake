# cmake -DSOURCE=<source dir> -DPROGRAM=<septante> -DOUT=<folder> -P Package.cmake
#
# Makes the folder a user copies onto the handheld: the program, its
# pictures, skins and texts, the device's README, and the empty folders the
# program reads and writes but never creates. No firmware files: the program
# carries its own free monitor; the user brings "to770.rom", "cd90-640.rom"
# and the cartridges of the maker.
foreach(v SOURCE PROGRAM OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "Package.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(COPY "${PROGRAM}" DESTINATION "${OUT}")

# data/ holds the program's files, plus the sources of the free monitor
# (firmware/, built into the program) and of the demo firmware (demo/), and
# this folder's README (package/), which are not copied as they are.
file(GLOB data_files LIST_DIRECTORIES true "${SOURCE}/data/*")
foreach(f ${data_files})
  get_filename_component(name "${f}" NAME)
  if(NOT name MATCHES "^(demo|firmware|package)$")
    file(COPY "${f}" DESTINATION "${OUT}")
  endif()
endforeach()
file(COPY "${SOURCE}/data/package/README.txt" DESTINATION "${OUT}")

foreach(d k7 disk snap save scr kbd set memo7)
  file(MAKE_DIRECTORY "${OUT}/${d}")
endforeach()

foreach(required septante splash.png background.png help.png thumb.png help.txt run.txt graphics/default)
  if(NOT EXISTS "${OUT}/${required}")
    message(FATAL_ERROR "package: ${required} is missing")
  endif()
endforeach()
file(GLOB firmware "${OUT}/*.rom" "${OUT}/memo7/*")
if(firmware)
  message(FATAL_ERROR "package: firmware must not be packaged: ${firmware}")
endif()
message(STATUS "Package: ${OUT}")
