# The build's fixed settings: every setup and every zipsetup built from this tree shares them.
set(ZIPSETUP_PACKAGE_PASSWORD "Qm7vT2xK9pL4wR8nB3cZ6hJ1sD5fG0yA" CACHE STRING
    "Password of every package (32 printable ASCII characters)")
set(ZIPSETUP_PUBLISHER "Varnholt" CACHE STRING "Publisher's name")
set(ZIPSETUP_PUBLISHER_URL "https://varnholt.example/" CACHE STRING "Publisher's web address")
set(ZIPSETUP_SUPPORT_EMAIL "support@varnholt.example" CACHE STRING "Publisher's support e-mail")

string(LENGTH "${ZIPSETUP_PACKAGE_PASSWORD}" _pw_len)
if(NOT _pw_len EQUAL 32 OR NOT ZIPSETUP_PACKAGE_PASSWORD MATCHES "^[!-~]+$")
  message(FATAL_ERROR "ZIPSETUP_PACKAGE_PASSWORD must be 32 printable ASCII characters")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
