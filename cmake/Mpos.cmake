# Project-wide helpers: warnings, sanitizers, and the test/bench/fuzz target shapes.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# How long CTest lets a test run before it ends it: a guard against a hang, never a budget. The
# suite must pass on a machine busy well past its cores (tests in parallel, builds beside them),
# where a runner that takes two minutes alone may take ten or more.
set(MPOS_TEST_TIMEOUT 1800)

# mpos_subdirectory(<dir>): adds <dir>, a folder named from the project root. A listed folder
# without a CMakeLists.txt stops the configuration, so a typo cannot drop a part unnoticed.
function(mpos_subdirectory dir)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${dir} is listed in the build but has no CMakeLists.txt")
  endif()
  add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
endfunction()

# mpos_add_parts(<part>...): adds each named sub-folder of the current folder, in the order
# given; a named part without a CMakeLists.txt is an error.
macro(mpos_add_parts)
  foreach(part ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${part}/CMakeLists.txt)
      file(RELATIVE_PATH mpos_missing ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${part})
      message(FATAL_ERROR "${mpos_missing} is listed as a part but has no CMakeLists.txt")
    endif()
    add_subdirectory(${part})
  endforeach()
endmacro()

# mpos_layer(<name> <part>...): adds the parts, then gathers their sub-targets mpos_<name>_<part>
# into the interface library mpos::<name>. Each part must define its sub-target.
macro(mpos_layer name)
  mpos_add_parts(${ARGN})
  add_library(mpos_${name} INTERFACE)
  add_library(mpos::${name} ALIAS mpos_${name})
  foreach(part ${ARGN})
    if(NOT TARGET mpos_${name}_${part})
      message(FATAL_ERROR "the part ${part} of ${name} defines no target mpos_${name}_${part}")
    endif()
    target_link_libraries(mpos_${name} INTERFACE mpos_${name}_${part})
  endforeach()
endmacro()

# mpos_check_unlisted(<top>...): every folder under the given top folders that holds a
# CMakeLists.txt must have been added to the build; one that no list names is an error too.
function(mpos_check_unlisted)
  set(added "")
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    list(APPEND added ${dir})
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subs})
  endwhile()
  foreach(top ${ARGN})
    file(GLOB_RECURSE found LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/${top}/*/CMakeLists.txt)
    foreach(file IN LISTS found)
      get_filename_component(dir ${file} DIRECTORY)
      if(NOT dir IN_LIST added)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
        message(FATAL_ERROR "${rel} has a CMakeLists.txt but no list of the build names it")
      endif()
    endforeach()
  endforeach()
endfunction()

# Sanitizer flags apply to everything we build, third-party test code included,
# so that every binary in a sanitizer build agrees on the runtime.
if(MPOS_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MPOS_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MPOS_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MPOS_SANITIZE must be address, thread or empty")
endif()
# The ASan build stays at -O0: it compiles in two thirds of the time of -O1 (measured on this
# tree: 24 against 36 CPU minutes) and its tests run about as long. The TSan build keeps -O1,
# because at -O0 the thread sanitizer slows the threads of the scaled-clock tests too much.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND MPOS_SANITIZE STREQUAL "thread")
  add_compile_options(-O1)
endif()
# Sanitizer builds carry line tables only, unless -DMPOS_FULL_DEBUG_INFO=ON: their reports and
# stack traces still name file and line, and the tree compiles about a quarter faster, with
# smaller objects and quicker links. A debugger that shows variables needs the full information.
option(MPOS_FULL_DEBUG_INFO "Full debug information (variables, types) in sanitizer builds" OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT MPOS_SANITIZE STREQUAL "" AND NOT MPOS_FULL_DEBUG_INFO)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()
# clang links with lld where it is installed (scripts/setup installs it): the sanitizer builds'
# test binaries link in about a quarter of the CPU time of the default linker, and linking is
# close to a third of a clean sanitizer build.
find_program(MPOS_LLD ld.lld)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND MPOS_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# In libFuzzer builds every library carries coverage, so the fuzzer sees into the code it drives.
if(MPOS_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Unity builds: every target compiles its files in batches, one translation unit per batch, so
# the headers, templates and inline functions that the files of a target share are parsed,
# instantiated and compiled once per batch instead of once per file. A file that cannot share
# a batch (a name of its own that another file of its target defines too) is listed in
# cmake/Unity.cmake. -DMPOS_UNITY=OFF builds every file on its own.
option(MPOS_UNITY "Compile the files of each target in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${MPOS_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)

# Marks the files of MPOS_UNITY_SOLO to be compiled on their own, in whichever target names
# them; runs once every folder has been added.
function(mpos_unity_apply_solo)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
        cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        if(relative IN_LIST MPOS_UNITY_SOLO)
          set_source_files_properties(${absolute} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
if(MPOS_UNITY)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL mpos_unity_apply_solo)
endif()

# Warnings are errors on the project's own targets.
function(mpos_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
  # GCC 12 at -O2/-O3 reports impossible sizes inside std::vector and std::string copies
  # (restrict, array-bounds, stringop-overflow; GCC bugs 105329, 105651). They stay warnings
  # in optimised builds so that `make bench` builds; the sanitizer builds check the real thing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow>)
  endif()
  # Without its timestamp a precompiled header is the same file in every build folder, so the
  # compiler cache can reuse what other checkouts of the tree compiled against it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# Precompiled headers: every library shares one (nlohmann-json and the standard headers), every
# test runner another (the same plus GoogleTest and GoogleMock). Parsing and instantiating those
# headers once instead of in every file takes about a third off a clean build.
set(MPOS_PCH_STD <string> <vector> <map> <memory> <functional> <optional> <chrono> <mutex> <thread> <atomic>
  <condition_variable>)

# mpos_library(<name> [STATIC|OBJECT] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds mpos_<name> with the alias mpos::<name>; headers are included as "area/File.h"
# from src/ (or from the repository root for sim/).
function(mpos_library name)
  cmake_parse_arguments(A "" "INCLUDE_ROOT" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT A_INCLUDE_ROOT)
    set(A_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  add_library(mpos_${name} STATIC ${A_SOURCES})
  add_library(mpos::${name} ALIAS mpos_${name})
  target_include_directories(mpos_${name} PUBLIC ${A_INCLUDE_ROOT})
  target_link_libraries(mpos_${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  mpos_target_defaults(mpos_${name})
  if(NOT TARGET mpos_library_pch)
    file(WRITE ${PROJECT_BINARY_DIR}/mpos_library_pch.cpp "")
    add_library(mpos_library_pch STATIC ${PROJECT_BINARY_DIR}/mpos_library_pch.cpp)
    mpos_target_defaults(mpos_library_pch)
    target_precompile_headers(mpos_library_pch PRIVATE <nlohmann/json.hpp> ${MPOS_PCH_STD})
  endif()
  target_precompile_headers(mpos_${name} REUSE_FROM mpos_library_pch)
endfunction()

# mpos_test(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest runner per folder of tests, registered as one CTest test.
function(mpos_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  mpos_target_defaults(${name})
  if(NOT TARGET mpos_test_main)
    add_library(mpos_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
    target_link_libraries(mpos_test_main PUBLIC GTest::gtest GTest::gmock)
    mpos_target_defaults(mpos_test_main)
    target_precompile_headers(mpos_test_main PRIVATE <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> ${MPOS_PCH_STD})
  endif()
  target_link_libraries(${name} PRIVATE mpos_test_main)
  target_precompile_headers(${name} REUSE_FROM mpos_test_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${MPOS_TEST_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# mpos_test_program(<name> RUNNER <runner> DEFINE <macro> SOURCES ... LIBS ...)
# A program a test runner starts and watches to its end (one that exits while a backend is still
# at work, say): built with the runner, which finds it through <macro>.
function(mpos_test_program name)
  cmake_parse_arguments(A "" "RUNNER;DEFINE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  mpos_target_defaults(${name})
  add_dependencies(${A_RUNNER} ${name})
  target_compile_definitions(${A_RUNNER} PRIVATE ${A_DEFINE}="$<TARGET_FILE:${name}>")
endfunction()

# mpos_fuzz(<name> SOURCES ... LIBS ... [RUNS n])
# With MPOS_FUZZ (clang) a libFuzzer binary; otherwise the same entry point driven by a
# standalone main that replays tests/.../corpus files and a seeded stream of random and
# mutated inputs, registered as a CTest test so every test run exercises it.
function(mpos_fuzz name)
  cmake_parse_arguments(A "" "RUNS;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  mpos_target_defaults(${name})
  if(MPOS_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/StandaloneMain.cpp)
    target_precompile_headers(${name} REUSE_FROM mpos_library_pch)
    if(NOT A_RUNS)
      set(A_RUNS 20000)
    endif()
    add_test(NAME ${name} COMMAND ${name} --runs=${A_RUNS} ${A_CORPUS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${MPOS_TEST_TIMEOUT} LABELS fuzz)
  endif()
endfunction()

# mpos_process_allocator(<target>): the application's memory allocator, tcmalloc (minimal), in
# builds without a sanitizer (a sanitizer brings its own). The application makes and drops many
# small objects (JSON values, envelopes, views); tcmalloc's per-thread caches take a sixth off the
# CPU of a card payment and a quarter off reading a long reply, against the C library's allocator.
# Nothing calls it by name, so it is linked whether or not the linker drops unused libraries.
function(mpos_process_allocator target)
  if(NOT MPOS_SANITIZE STREQUAL "")
    return()
  endif()
  if(NOT TARGET PkgConfig::MPOS_TCMALLOC)
    pkg_check_modules(MPOS_TCMALLOC REQUIRED IMPORTED_TARGET GLOBAL libtcmalloc_minimal)
  endif()
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed PkgConfig::MPOS_TCMALLOC
    -Wl,--pop-state)
endfunction()

# mpos_bench(<name> SOURCES ... LIBS ...): a Google Benchmark binary; `make bench` runs them all.
function(mpos_bench name)
  if(NOT MPOS_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  mpos_target_defaults(${name})
  # Benchmarks measure the application as it ships, allocator included.
  mpos_process_allocator(${name})
  set_property(GLOBAL APPEND PROPERTY MPOS_BENCHMARKS ${name})
endfunction()
