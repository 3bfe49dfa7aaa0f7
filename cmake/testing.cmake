# GoogleTest from Debian's source package, built with whichever compiler this build uses.
set(MIVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MIVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()

# The Wine prefixes of this build's programs (scripts/winerun): win32 or win64, and for a test
# that needs a registry of its own, mivo_wine_prefix(VAR NAME) gives its private prefix, one per
# architecture (build/wine/prefix-NAME, build/wine/prefix64-NAME).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(MIVO_WINEARCH win64)
else()
  set(MIVO_WINEARCH win32)
endif()
function(mivo_wine_prefix var name)
  if(MIVO_WINEARCH STREQUAL "win64")
    set(${var} ${PROJECT_SOURCE_DIR}/build/wine/prefix64-${name} PARENT_SCOPE)
  else()
    set(${var} ${PROJECT_SOURCE_DIR}/build/wine/prefix-${name} PARENT_SCOPE)
  endif()
endfunction()

# mivo_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [ENVIRONMENT K=V ...] [LABELS l...] [SHARDS n])
# One GoogleTest program, one CTest entry. In the win32 build CTest runs it under Wine
# through the runner (CMAKE_CROSSCOMPILING_EMULATOR). SHARDS n gives n CTest entries instead,
# NAME_shard_0 ... NAME_shard_<n-1>, each running every n-th case (GoogleTest's sharding), so a
# long program runs in parallel and no single entry holds up the run.
function(mivo_add_test name)
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest mivo_test_main)
    target_link_options(${name} PRIVATE ${MIVO_STATIC_RUNTIME})
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest gtest_main)
  endif()
  set(entries ${name})
  if(T_SHARDS)
    set(entries "")
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_shard_${i} COMMAND ${name})
      set_tests_properties(${name}_shard_${i} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
      if(T_ENVIRONMENT)
        set_property(TEST ${name}_shard_${i} APPEND PROPERTY ENVIRONMENT "${T_ENVIRONMENT}")
      endif()
      list(APPEND entries ${name}_shard_${i})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    if(T_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
  endif()
  # Two tiers: a program labelled slow runs in `make test` only; every other one is quick, the
  # tier `make check` runs.
  if(NOT "slow" IN_LIST T_LABELS)
    list(APPEND T_LABELS quick)
  endif()
  set_tests_properties(${entries} PROPERTIES LABELS "${T_LABELS}")
endfunction()

# mivo_tier(quick|slow TEST...): a test added with add_test joins a tier (its other labels stay).
function(mivo_tier tier)
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS ${tier})
endfunction()
