# Zstandard. The Linux tree links Debian's libzstd-dev. Debian has no zstd for
# MinGW, so the Windows trees build static libraries from Debian's source
# package of the same version, which scripts/deps fetches into
# build/third_party/ (apt checks it against the signed archive):
#   zs_zstd_decoder  the decoder alone, built for size: what Setup.exe and
#                    uninstall.exe carry (no legacy formats, the small Huffman
#                    and sequence decoders, no inlining, no error strings)
#   zs_zstd_full     the whole library, built for speed: zipsetup.exe
# A program chooses with its ZIPSETUP_ZSTD_DECODER_ONLY property (see
# zipsetup_zstd_decoder_only); everything that links zs_package gets zs_zstd,
# which resolves to one of the two for the program being linked. Neither is
# multithreaded: the writer compresses several entries at once itself.

add_library(zs_zstd INTERFACE)

# `target` links the decoder alone.
function(zipsetup_zstd_decoder_only target)
  set_target_properties(${target} PROPERTIES ZIPSETUP_ZSTD_DECODER_ONLY ON)
endfunction()

if(NOT WIN32)
  find_path(ZSTD_INCLUDE_DIR zstd.h REQUIRED)
  find_library(ZSTD_LIBRARY NAMES zstd REQUIRED)
  add_library(zs_zstd_system UNKNOWN IMPORTED)
  set_target_properties(zs_zstd_system PROPERTIES IMPORTED_LOCATION ${ZSTD_LIBRARY}
                                                  INTERFACE_INCLUDE_DIRECTORIES ${ZSTD_INCLUDE_DIR})
  target_link_libraries(zs_zstd INTERFACE zs_zstd_system)
  return()
endif()

file(GLOB _zstd_candidates LIST_DIRECTORIES true
     ${PROJECT_SOURCE_DIR}/build/third_party/libzstd-*/lib)
list(SORT _zstd_candidates)
list(POP_BACK _zstd_candidates _zstd_found)
set(ZIPSETUP_ZSTD_SOURCE_DIR "${_zstd_found}" CACHE PATH
    "The lib/ folder of Debian's libzstd source package (scripts/deps fetches it)")
# A tree configured before scripts/deps fetched the source keeps an empty
# value in its cache: look again then.
if(NOT EXISTS "${ZIPSETUP_ZSTD_SOURCE_DIR}/zstd.h" AND EXISTS "${_zstd_found}/zstd.h")
  set(ZIPSETUP_ZSTD_SOURCE_DIR "${_zstd_found}" CACHE PATH
      "The lib/ folder of Debian's libzstd source package (scripts/deps fetches it)" FORCE)
endif()
if(NOT EXISTS "${ZIPSETUP_ZSTD_SOURCE_DIR}/zstd.h")
  message(FATAL_ERROR "No libzstd source in build/third_party/: run scripts/deps")
endif()
message(STATUS "zstd for Windows from ${ZIPSETUP_ZSTD_SOURCE_DIR}")

set(_zstd ${ZIPSETUP_ZSTD_SOURCE_DIR})
set(_zstd_common_sources
    ${_zstd}/common/debug.c ${_zstd}/common/entropy_common.c ${_zstd}/common/error_private.c
    ${_zstd}/common/fse_decompress.c ${_zstd}/common/xxhash.c ${_zstd}/common/zstd_common.c)
set(_zstd_decompress_sources
    ${_zstd}/decompress/huf_decompress.c ${_zstd}/decompress/zstd_ddict.c
    ${_zstd}/decompress/zstd_decompress.c ${_zstd}/decompress/zstd_decompress_block.c)
file(GLOB _zstd_compress_sources ${_zstd}/compress/*.c)

# The library's own sources: built with its own warnings, never ours.
set(_zstd_defines ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM=1)

add_library(zs_zstd_decoder STATIC ${_zstd_common_sources} ${_zstd_decompress_sources})
target_include_directories(zs_zstd_decoder SYSTEM PUBLIC ${_zstd})
target_compile_definitions(zs_zstd_decoder PRIVATE ${_zstd_defines} HUF_FORCE_DECOMPRESS_X1
                           ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_NO_INLINE
                           ZSTD_STRIP_ERROR_STRINGS)
# No exception ever passes through the library's C code, so it needs no
# unwind tables (a sixth of its size).
target_compile_options(zs_zstd_decoder PRIVATE -ffunction-sections -fdata-sections
                       -fno-asynchronous-unwind-tables -fno-unwind-tables)

add_library(zs_zstd_full STATIC ${_zstd_common_sources} ${_zstd}/common/pool.c
            ${_zstd}/common/threading.c ${_zstd_decompress_sources} ${_zstd_compress_sources})
target_include_directories(zs_zstd_full SYSTEM PUBLIC ${_zstd})
target_compile_definitions(zs_zstd_full PRIVATE ${_zstd_defines})
# Compressing is zipsetup's work, not a shipped program's: speed over size.
target_compile_options(zs_zstd_full PRIVATE -O2)

target_link_libraries(zs_zstd INTERFACE
  $<IF:$<BOOL:$<TARGET_PROPERTY:ZIPSETUP_ZSTD_DECODER_ONLY>>,zs_zstd_decoder,zs_zstd_full>)
