# The publisher's kit: what `cmake --install` puts in place and CPack packs.
#
# Linux: bin/zipsetup, its manual page zipsetup(1) in share/man/man1 and
# share/zipsetup/ with the shipped 32-bit Setup.exe and uninstall.exe (from the
# i686 build tree named by ZIPSETUP_STUB_BUILD) and the README; the tool finds
# its stub at ../share/zipsetup from its own folder. CPack makes
# zipsetup_<version>_<arch>.deb.
#
# Windows: zipsetup.exe, Setup.exe, uninstall.exe and the README side by side,
# where the tool finds them too; CPack makes zipsetup-<version>-win32.zip.

# A setup installs only packages made with the password it was built with, so
# the stubs and the tool of one kit must come from builds with the same
# settings. Each tree records a digest of them (never the password itself), and
# a tree that takes its stubs from another compares the two.
string(SHA256 _zipsetup_settings_digest
       "ZipSetup ${PROJECT_VERSION}\npassword ${ZIPSETUP_PACKAGE_PASSWORD}\n")
set(ZIPSETUP_SETTINGS_DIGEST_FILE ${CMAKE_BINARY_DIR}/zipsetup-settings.sha256)
file(CONFIGURE OUTPUT ${ZIPSETUP_SETTINGS_DIGEST_FILE}
     CONTENT "${_zipsetup_settings_digest}\n" @ONLY)

set(CPACK_PACKAGE_NAME zipsetup)
set(CPACK_PACKAGE_VENDOR "${ZIPSETUP_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${ZIPSETUP_PUBLISHER} <${ZIPSETUP_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Builds self-contained Windows setups from a folder of an application")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# zipsetup is shipped without its debug information and symbols.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Flat, as a Windows user unpacks it: the tool looks beside itself. The
  # stubs go as they were built and tested (already stripped at the link):
  # stripping them again would give other bytes than the .deb's.
  install(TARGETS zipsetup RUNTIME DESTINATION .)
  install(PROGRAMS $<TARGET_FILE:Setup> $<TARGET_FILE:Uninstall> DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(_zipsetup_platform win32)
  else()
    set(_zipsetup_platform win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zipsetup-${PROJECT_VERSION}-${_zipsetup_platform})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(ZIPSETUP_STUB_BUILD "" CACHE PATH
      "The i686 (Windows) build tree whose Setup.exe and uninstall.exe the kit ships")
  if(ZIPSETUP_STUB_BUILD)
    get_filename_component(_stub_tree "${ZIPSETUP_STUB_BUILD}" ABSOLUTE
                           BASE_DIR ${CMAKE_BINARY_DIR})
    set(_stub_digest_file ${_stub_tree}/zipsetup-settings.sha256)
    if(NOT EXISTS ${_stub_tree}/CMakeCache.txt OR NOT EXISTS ${_stub_digest_file})
      message(FATAL_ERROR "ZIPSETUP_STUB_BUILD: ${_stub_tree} is no configured ZipSetup build "
                          "tree (configure it with the windows preset first)")
    endif()
    load_cache(${_stub_tree} READ_WITH_PREFIX _stub_ CMAKE_TOOLCHAIN_FILE)
    if(NOT _stub_CMAKE_TOOLCHAIN_FILE MATCHES "mingw-i686\\.cmake$")
      message(FATAL_ERROR "ZIPSETUP_STUB_BUILD: ${_stub_tree} is not an i686 Windows build "
                          "(toolchain \"${_stub_CMAKE_TOOLCHAIN_FILE}\"): the kit ships the "
                          "32-bit Setup.exe")
    endif()
    # Compared now, and again first thing when installing: the stub tree may
    # have been configured anew in between.
    string(CONCAT _mismatch_message
           "ZIPSETUP_STUB_BUILD: ${_stub_tree} was configured with other settings "
           "(package password or version) than this tree: its Setup.exe would refuse every "
           "package this zipsetup builds. Configure both trees with the same settings "
           "(cmake/settings.cmake).")
    file(READ ${_stub_digest_file} _stub_digest)
    if(NOT _stub_digest STREQUAL "${_zipsetup_settings_digest}\n")
      message(FATAL_ERROR "${_mismatch_message}")
    endif()
    install(CODE "
      file(READ \"${_stub_digest_file}\" _stub_digest)
      file(READ \"${ZIPSETUP_SETTINGS_DIGEST_FILE}\" _own_digest)
      if(NOT _stub_digest STREQUAL _own_digest)
        message(FATAL_ERROR \"${_mismatch_message}\")
      endif()")
  else()
    message(STATUS "ZIPSETUP_STUB_BUILD is not set: an install carries zipsetup without the "
                   "kit's Setup.exe and uninstall.exe")
  endif()

  # bin/ and share/ side by side whatever the prefix: the tool finds its kit
  # from its own place, so an unpacked copy works anywhere.
  install(TARGETS zipsetup RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/zipsetup)

  # Debian keeps manual pages compressed with gzip -9n (no name or time in the
  # header, so the .deb stays reproducible); CPack's DEB generator leaves them
  # as they are installed.
  find_program(ZIPSETUP_GZIP gzip REQUIRED)
  set(_zipsetup_man ${CMAKE_BINARY_DIR}/man/zipsetup.1)
  configure_file(${PROJECT_SOURCE_DIR}/tools/zipsetup.1.in ${_zipsetup_man} @ONLY)
  add_custom_command(OUTPUT ${_zipsetup_man}.gz
                     COMMAND ${ZIPSETUP_GZIP} -9nkf ${_zipsetup_man}
                     DEPENDS ${_zipsetup_man}
                     COMMENT "Compressing the manual page zipsetup(1)"
                     VERBATIM)
  add_custom_target(zipsetup_manual ALL DEPENDS ${_zipsetup_man}.gz)
  install(FILES ${_zipsetup_man}.gz DESTINATION share/man/man1)
  if(ZIPSETUP_STUB_BUILD)
    install(FILES ${_stub_tree}/app/Setup.exe ${_stub_tree}/app/uninstall.exe
            DESTINATION share/zipsetup)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZIPSETUP_PUBLISHER_URL}")
  # The shared libraries the tool needs (the C and C++ runtimes, zlib), with
  # the versions their symbols require.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
