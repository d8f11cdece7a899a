# Build helpers shared by every module folder.

# Compile options every target of the project gets.
add_library(hv_options INTERFACE)
target_compile_options(hv_options INTERFACE
  -Wall -Wextra -ffp-contract=off -fno-omit-frame-pointer
  $<$<CONFIG:Debug>:-O1>)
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

# hv_module(<name> SOURCES ... [DEPS ...] [SYSTEM ...])
#   One static library per module folder. DEPS are other hv modules, SYSTEM are outside libraries
#   that the module wraps (kept PRIVATE so that their headers never reach callers).
function(hv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;SYSTEM" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_link_libraries(${name} PUBLIC hv_options ${M_DEPS} PRIVATE ${M_SYSTEM})
endfunction()

# hv_tests(<suite> SOURCES ... [DEPS ...])
#   Adds sources to the test executable of one subsystem (one executable per subsystem, collected
#   across module folders and created by hv_finish_tests at the end of the top-level list).
function(hv_tests suite)
  if(NOT HV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  set(srcs)
  foreach(s ${T_SOURCES})
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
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
