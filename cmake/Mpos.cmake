# Project-wide helpers: warnings, sanitizers, and the test/bench/fuzz target shapes.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

macro(mpos_optional_subdirectory dir)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
  endif()
endmacro()

# mpos_add_parts(<part>...): adds each sub-folder of the current folder that has a
# CMakeLists.txt, in the order given (a folder joins the build once it has one).
macro(mpos_add_parts)
  foreach(part ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${part}/CMakeLists.txt)
      add_subdirectory(${part})
    endif()
  endforeach()
endmacro()

# mpos_layer(<name> <part>...): adds the parts, then gathers the sub-targets mpos_<name>_<part>
# that exist into the interface library mpos::<name>.
macro(mpos_layer name)
  mpos_add_parts(${ARGN})
  add_library(mpos_${name} INTERFACE)
  add_library(mpos::${name} ALIAS mpos_${name})
  foreach(part ${ARGN})
    if(TARGET mpos_${name}_${part})
      target_link_libraries(mpos_${name} INTERFACE mpos_${name}_${part})
    endif()
  endforeach()
endmacro()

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
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT MPOS_SANITIZE STREQUAL "")
  add_compile_options(-O1)
endif()
# In libFuzzer builds every library carries coverage, so the fuzzer sees into the code it drives.
if(MPOS_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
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
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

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
endfunction()

# mpos_test(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest runner per folder of tests, registered as one CTest test.
function(mpos_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  mpos_target_defaults(${name})
  if(NOT TARGET mpos_test_main)
    add_library(mpos_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
    target_link_libraries(mpos_test_main PUBLIC GTest::gtest)
    mpos_target_defaults(mpos_test_main)
  endif()
  target_link_libraries(${name} PRIVATE mpos_test_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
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
    if(NOT A_RUNS)
      set(A_RUNS 20000)
    endif()
    add_test(NAME ${name} COMMAND ${name} --runs=${A_RUNS} ${A_CORPUS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
  endif()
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
  set_property(GLOBAL APPEND PROPERTY MPOS_BENCHMARKS ${name})
endfunction()
