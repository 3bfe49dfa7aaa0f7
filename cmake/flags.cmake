# Compiler flags shared by every target. Floating point must give the same bits in every build:
# SSE2 arithmetic on i686 (no x87 80-bit intermediates; x86_64 has nothing else) and no
# contraction into FMA anywhere.
set(MIVO_COMMON_FLAGS -Wall -Wextra -ffp-contract=off)
if(WIN32 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  list(APPEND MIVO_COMMON_FLAGS -msse2 -mfpmath=sse)
endif()
add_compile_options(${MIVO_COMMON_FLAGS})

if(MIVO_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build (clang): the cores carry libFuzzer's edge coverage and the same sanitizers; the
# fuzz targets themselves link libFuzzer (tests/reliability/fuzz). The cores' comparisons are not traced:
# in their pixel and sample loops that tracing took two thirds of the time, and their branches
# test sizes and signs, not magic values.
option(MIVO_FUZZ "Build the libFuzzer targets over the native cores (clang only)" OFF)
if(MIVO_FUZZ AND NOT WIN32)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-coverage=trace-cmp
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Only system DLLs may be imported: the runtime libraries are linked in.
  set(MIVO_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
endif()
