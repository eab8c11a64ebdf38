# How Setup.exe and uninstall.exe are compiled and linked: they travel with
# every package, so unused code and data stay out and symbols are stripped;
# their headers tell the system what they are.
function(zipsetup_shipped_program target)
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${target} PRIVATE -municode -s -Wl,--gc-sections
    # Written for Vista, the oldest system of the manifest: the system gives
    # them none of its compatibility for older programs (the frame metrics of
    # their windows and the like), and an older Windows refuses to start them.
    -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
    -Wl,--major-os-version,6 -Wl,--minor-os-version,0
    # On a terminal server the system gives a program that does not say this a
    # Windows folder and registry keys of its own user: ours name the folders
    # and keys they mean.
    -Wl,--tsaware
    # Loaded at a random address, and no data ever runs as code (the linker's
    # defaults, said here so that nothing turns them off).
    -Wl,--dynamicbase -Wl,--nxcompat)
  # Optimized as one whole at the link, so that only the code they reach is
  # made: the linker keeps every function of an object it takes (each
  # object's unwind table names them all), which left most of the unused code
  # of the shared libraries in. One partition: GCC 12 fails on these targets
  # when it splits the program for the link's optimization.
  target_link_options(${target} PRIVATE
    "$<$<CONFIG:MinSizeRel>:-flto;-flto-partition=none;-Oz;-fno-ipa-cp;-fno-ipa-sra>")
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # No handler of this image is ever on the 32-bit exception chain: C++
    # exceptions unwind through DWARF tables (the compilers' dw2 model), and the
    # runtime's only handler of a crash is a filter it hands the system. With
    # the flag the system never calls a handler said to be in the image.
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()
endfunction()
