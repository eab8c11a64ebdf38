# A 64-bit build of the same sources, for running the Windows tests under Wine
# on hosts whose kernel cannot execute 32-bit code (Wine's 32-bit loader needs it).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
