# zlib for the Windows trees: Debian's static library for MinGW, linked as a
# copy without its unwind tables. No exception ever passes through zlib's
# frames (it calls nothing of ours and allocates with the C library's malloc),
# so the tables only took room in every program; the code is Debian's, byte
# for byte. The copy is made again whenever Debian's archive changes.
if(NOT WIN32)
  return()
endif()

get_target_property(_zlib_archive ZLIB::ZLIB IMPORTED_LOCATION_RELEASE)
if(NOT _zlib_archive)
  get_target_property(_zlib_archive ZLIB::ZLIB IMPORTED_LOCATION)
endif()
set(_zlib_copy ${CMAKE_BINARY_DIR}/third_party/zlib/libz.a)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zlib_archive})
if(NOT EXISTS ${_zlib_copy} OR ${_zlib_archive} IS_NEWER_THAN ${_zlib_copy})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/third_party/zlib)
  execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.eh_frame ${_zlib_archive} ${_zlib_copy}
                  RESULT_VARIABLE _zlib_copied)
  if(NOT _zlib_copied EQUAL 0)
    message(FATAL_ERROR "Could not copy ${_zlib_archive} without its unwind tables")
  endif()
endif()
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION_RELEASE ${_zlib_copy}
                                            IMPORTED_LOCATION ${_zlib_copy})
