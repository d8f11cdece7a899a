# Build helpers shared by every module folder.

# Compile options every target of the project gets.
add_library(hv_options INTERFACE)
# In Debug the program's code builds at -O1 (sanitizer runs at a bearable speed); the test
# executables' own sources, which the sanitizers check just as fully unoptimised and which cost four
# times as much to compile optimised, build at HV_TEST_OPTIMIZE.
set(HV_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation of the test executables' own sources in Debug")
target_compile_options(hv_options INTERFACE
  -Wall -Wextra -ffp-contract=off -fno-omit-frame-pointer
  $<$<CONFIG:Debug>:$<IF:$<BOOL:$<TARGET_PROPERTY:HV_TEST_CODE>>,${HV_TEST_OPTIMIZE},-O1>>)
target_include_directories(hv_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(hv_options INTERFACE $<$<BOOL:${HV_TESTS}>:HV_TEST_BUILD=1>)
if(HV_SANITIZE)
  target_compile_options(hv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  target_link_options(hv_options INTERFACE -fsanitize=address,undefined)
endif()
if(HV_FUZZ)
  target_compile_options(hv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(hv_options INTERFACE -fsanitize=address,undefined)
endif()

# Unity builds: the sources of one module are compiled a batch at a time as one translation unit,
# which saves parsing the same headers and expanding the same inline code once per file.
# File-local names must therefore be unique within a module (within a folder, for test files);
# scripts/unity-check.py finds clashes. HV_UNITY=OFF compiles file by file.
option(HV_UNITY "Compile each module's sources in unity batches" ON)
set(HV_UNITY_BATCH 16 CACHE STRING "Source files per unity translation unit")

# hv_unity_sources(<out-var> <name> <source> ...)
#   Writes the batch files <name>_<n>.cpp into this folder's build folder and sets <out-var> to
#   them. They include each source by its path below the project root, found through the root's
#   include directory, so that the text is the same in every clone and the compiler cache hits
#   across clones (CMake's own unity files name absolute paths).
function(hv_unity_sources out name)
  set(files)
  set(text)
  set(n 0)
  set(batch 0)
  foreach(src ${ARGN})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR n "${n} + 1")
    if(n EQUAL HV_UNITY_BATCH)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/Unity/${name}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
      list(APPEND files ${file})
      math(EXPR batch "${batch} + 1")
      set(n 0)
      set(text)
    endif()
  endforeach()
  if(n GREATER 0)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/Unity/${name}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
    list(APPEND files ${file})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# GCC takes every source of a unity batch for a header and warns that a class of external linkage
# (a test, a callback holder) derives from a file-local one; in a source file that is intended.
function(hv_unity_warnings target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# hv_module(<name> SOURCES ... [DEPS ...] [SYSTEM ...] [NO_UNITY])
#   One static library per module folder. DEPS are other hv modules, SYSTEM are outside libraries
#   that the module wraps (kept PRIVATE so that their headers never reach callers). NO_UNITY
#   compiles the module file by file, for a module whose sources cannot share one translation unit.
function(hv_module name)
  cmake_parse_arguments(M "NO_UNITY" "" "SOURCES;DEPS;SYSTEM" ${ARGN})
  if(HV_UNITY AND NOT M_NO_UNITY)
    hv_unity_sources(batches ${name} ${M_SOURCES})
    # The sources stay in the target for editors, compiled only through the batches.
    set_source_files_properties(${M_SOURCES} PROPERTIES HEADER_FILE_ONLY ON)
    add_library(${name} STATIC ${batches} ${M_SOURCES})
    hv_unity_warnings(${name})
  else()
    add_library(${name} STATIC ${M_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC hv_options ${M_DEPS} PRIVATE ${M_SYSTEM})
endfunction()

# hv_tests(<suite> SOURCES ... [DEPS ...])
#   Adds sources to the test executable of one subsystem (one executable per subsystem, collected
#   across module folders and created by hv_finish_tests at the end of the top-level list).
#   Unity batches never mix test files of two folders: a folder's file-local names need only be
#   unique among its own test files, and a file added to one folder regroups that folder alone.
function(hv_tests suite)
  if(NOT HV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  if(HV_UNITY)
    # A folder may add to one suite more than once; each call gets batches of its own.
    get_property(calls DIRECTORY PROPERTY HV_TESTS_${suite}_CALLS)
    if(NOT calls)
      set(calls 0)
    endif()
    math(EXPR next "${calls} + 1")
    set_property(DIRECTORY PROPERTY HV_TESTS_${suite}_CALLS ${next})
    hv_unity_sources(srcs ${suite}_${calls} ${T_SOURCES})
  else()
    set(srcs)
    foreach(s ${T_SOURCES})
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY HV_SUITES ${suite})
  set_property(GLOBAL APPEND PROPERTY HV_SUITE_${suite}_SOURCES ${srcs})
  set_property(GLOBAL APPEND PROPERTY HV_SUITE_${suite}_DEPS ${T_DEPS})
endfunction()

function(hv_finish_tests)
  include(GoogleTest)
  get_property(suites GLOBAL PROPERTY HV_SUITES)
  list(REMOVE_DUPLICATES suites)
  foreach(suite ${suites})
    get_property(srcs GLOBAL PROPERTY HV_SUITE_${suite}_SOURCES)
    get_property(deps GLOBAL PROPERTY HV_SUITE_${suite}_DEPS)
    list(REMOVE_DUPLICATES deps)
    add_executable(${suite} ${srcs})
    target_link_libraries(${suite} PRIVATE hv_testing ${deps} GTest::gtest GTest::gmock)
    set_target_properties(${suite} PROPERTIES HV_TEST_CODE ON)
    if(HV_UNITY)
      hv_unity_warnings(${suite})
    endif()
    gtest_discover_tests(${suite} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# hv_fuzz(<name> SOURCE <file> CORPUS <dir> [DEPS ...])
#   With HV_FUZZ a libFuzzer program; otherwise a replay program that feeds every file of the
#   checked-in corpus to the same entry point, run by CTest.
function(hv_fuzz name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  if(HV_FUZZ)
    add_executable(${name} ${F_SOURCE})
    target_link_libraries(${name} PRIVATE hv_options ${F_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(HV_TESTS)
    add_executable(${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplayMain.cpp)
    target_link_libraries(${name} PRIVATE hv_options ${F_DEPS})
    add_test(NAME ${name}.replay COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  endif()
endfunction()

# hv_bench(<name> SOURCES ... [DEPS ...])
function(hv_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE hv_options ${B_DEPS} benchmark::benchmark)
endfunction()

# Build-cost measurement (scripts/ci-cost.sh): with HV_COST_LOG set, every compile and link
# appends its CPU seconds to that file.
set(HV_COST_LOG "" CACHE FILEPATH "File that collects CPU seconds per compile and link")
if(HV_COST_LOG)
  set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE
    "${PROJECT_SOURCE_DIR}/scripts/ci-cost-launch.sh ${HV_COST_LOG} compile")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
    "${PROJECT_SOURCE_DIR}/scripts/ci-cost-launch.sh ${HV_COST_LOG} link")
endif()
