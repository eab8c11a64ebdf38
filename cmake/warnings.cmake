# Every target of ours compiles warning-free with these.
function(zipsetup_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
