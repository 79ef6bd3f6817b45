# The order in which the image library's module (media/image_library.h)
# searches its shared libraries when it is loaded.
#
# The dynamic loader resolves every symbol by walking the loaded libraries in
# load order, and the image library alone brings about 250 of them (its
# codecs, GDAL, OpenCV, DCMTK, OpenVDB ...), most of which resolve their own
# symbols through that walk from the front. Naming first the libraries that
# most lookups end in (measured with LD_DEBUG=bindings on Debian 12) takes
# about a third of the time off the load. Only libraries
# the program loads anyway are named, found where the image library's own
# dependencies resolve (ldd); one that is not there is skipped, so the link
# is the same set of libraries in every case.
set(VP_EARLY_LIBRARIES
  libopenvdb.so libxerces-c libgdal.so libgeos.so libcrypto.so libproj.so libOpenImageIO.so libdcmdata.so
  libpoppler.so libgdcmMSFF.so libkmldom.so libsqlite3.so libopencv_core.so libnetcdf.so libglib-2.0.so
  libOpenEXR-3 liblapack.so libOpenColorIO.so liblog4cplus libhdf5_serial.so libIex-3 libspatialite.so
  libsrt-gnutls.so liboflog.so libgnutls.so libgeos_c.so libOpenImageIO_Util.so libgio-2.0.so libnettle.so
  libdfalt.so libmbedcrypto.so librttopo.so libnss3.so libofstd.so libgdcmDSED.so)

# Sets OUT to the linker options that load the early libraries first.
function(vp_early_library_options out)
  set(${out} "" PARENT_SCOPE)
  find_program(VP_LDD ldd)
  if(NOT VP_LDD OR NOT OIIO_LINK_LIBRARIES)
    return()
  endif()
  list(GET OIIO_LINK_LIBRARIES 0 oiio)
  execute_process(COMMAND ${VP_LDD} ${oiio} OUTPUT_VARIABLE deps RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${deps}")
  set(paths "")
  foreach(prefix IN LISTS VP_EARLY_LIBRARIES)
    if(prefix STREQUAL "libOpenImageIO.so")
      # Not among its own dependencies: named by its link path.
      list(APPEND paths ${oiio})
      continue()
    endif()
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*(${prefix}[^ \t]*) => (/[^ \t]+)")
        list(APPEND paths ${CMAKE_MATCH_2})
        break()
      endif()
    endforeach()
  endforeach()
  if(paths)
    set(${out} "LINKER:--push-state,--no-as-needed" ${paths} "LINKER:--pop-state" PARENT_SCOPE)
  endif()
endfunction()
