# Build helpers shared by every module folder.

# Compile options every target of the project gets.
add_library(hv_options INTERFACE)
# In Debug the program's code builds at -O1 (sanitizer runs at a bearable speed); the test
# executables' own sources, which the sanitizers check just as fully unoptimised and which cost four
# times as much to compile optimised, build at HV_TEST_OPTIMIZE.
set(HV_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation of the test executables' own sources in Debug")
# Programs that only people run by hand (HV_TOOL_CODE: the fuzz corpus writers) build their own
# sources like test code, unoptimised, and without the sanitizers (below): no test or build step
# runs them, and the module code they link keeps its own instrumentation.
target_compile_options(hv_options INTERFACE
  -Wall -Wextra -ffp-contract=off -fno-omit-frame-pointer
  $<$<CONFIG:Debug>:$<IF:$<BOOL:$<TARGET_PROPERTY:HV_TEST_CODE>>,${HV_TEST_OPTIMIZE},$<IF:$<BOOL:$<TARGET_PROPERTY:HV_TOOL_CODE>>,${HV_TEST_OPTIMIZE},-O1>>>)
# Variable tracking (location lists for locals that move between registers) is a quarter of the
# CPU time of compiling the -O1 code with debug information; without it a debugger still has the
# types, lines, frames and every local kept in memory, and sanitizer reports are unchanged.
# HV_VAR_TRACKING=ON brings it back for a debugging session.
# The dev and plain presets go further and build Debug with -g1: line tables and function entries
# only, no types and no locals. Sanitizer reports and the test runner's hang stacks keep every
# frame, inlined ones included, with file and line; objects, links and the compiler cache shrink.
# A debugging session configures with -DCMAKE_CXX_FLAGS_DEBUG=-g.
option(HV_VAR_TRACKING "Track variable locations in optimised Debug code" OFF)
if(NOT HV_VAR_TRACKING)
  target_compile_options(hv_options INTERFACE $<$<AND:$<CONFIG:Debug>,$<CXX_COMPILER_ID:GNU>>:-fno-var-tracking>)
endif()
target_include_directories(hv_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(hv_options INTERFACE $<$<BOOL:${HV_TESTS}>:HV_TEST_BUILD=1>)
# lld links the sanitized test executables and the fuzz replay programs in about two thirds of the
# CPU time of the default linker; CI installs it (packages.txt), so it is required, not guessed.
find_program(HV_LLD ld.lld)
if(NOT HV_LLD)
  message(FATAL_ERROR "ld.lld not found: run 'bash scripts/setup.sh build'")
endif()
add_link_options(-fuse-ld=lld)
# Debug programs link as position-dependent executables: the sanitized test programs carry hundreds
# of thousands of absolute pointers (type information, sanitizer tables) that a position-independent
# link would turn into run-time relocations. The link costs about a tenth less, each program is a
# fifth smaller, and every start of one (a test case in its own process, a fuzz replay, the test
# list) skips relocating them. Libraries' code is unchanged: it compiles position-independent as
# before, which a position-dependent link accepts.
add_link_options($<$<AND:$<CONFIG:Debug>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-no-pie>)
# Under HV_SANITIZE the program's code carries AddressSanitizer and UndefinedBehaviorSanitizer. The
# test executables' own sources keep AddressSanitizer, so that the buffers they hand to the program
# keep their red zones, but neither UndefinedBehaviorSanitizer nor use-after-scope poisoning: over
# the expanded assertions of an unoptimised test unit those two are two fifths of its compile time,
# and what they would check there is the tests' own arithmetic.
if(HV_SANITIZE)
  target_compile_options(hv_options INTERFACE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:HV_TOOL_CODE>>>:$<IF:$<BOOL:$<TARGET_PROPERTY:HV_TEST_CODE>>,-fsanitize=address;-fno-sanitize-address-use-after-scope,-fsanitize=address$<COMMA>undefined;-fno-sanitize-recover=undefined>>")
  target_link_options(hv_options INTERFACE -fsanitize=address,undefined)
endif()
# Under the fuzz preset an undefined-behaviour report ends the run like any crash, so that libFuzzer
# saves the input that caused it.
if(HV_FUZZ)
  target_compile_options(hv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                              -fno-sanitize-recover=undefined)
  target_link_options(hv_options INTERFACE -fsanitize=address,undefined)
endif()

# Unity builds: the sources of one module are compiled a batch at a time as one translation unit,
# which saves parsing the same headers and expanding the same inline code once per file.
# File-local names must therefore be unique within a module (within a folder, for test files);
# scripts/unity-check.py finds clashes. HV_UNITY=OFF compiles file by file. A source with
# compile definitions, options or include folders of its own, or with SKIP_UNITY_BUILD_INCLUSION,
# is compiled on its own.
# Batches of 32 cost about a third less CPU than batches of 16 (templates, inline functions and the
# sanitizers' instrumentation of them are emitted once per unit). scripts/unity-check.py joins all
# of a target's batches, so a clean run holds for any batch size and any shift of the batches.
option(HV_UNITY "Compile each module's sources in unity batches" ON)
set(HV_UNITY_BATCH 32 CACHE STRING "Source files per unity translation unit")

# hv_unity_sources(<batches-var> <alone-var> <name> <source dir> <binary dir> <scope dir> <source>...)
#   Writes the batch files <binary dir>/Unity/<name>_<n>.cpp for the C++ sources that may share a
#   unit (their properties read in <scope dir>, where their target is made) and sets <batches-var>
#   to them and <alone-var> to every other source. The batch files include each source by its path
#   below the project root, found through the root's include directory, so that their text is the
#   same in every clone and the compiler cache hits across clones (CMake's own unity files name
#   absolute paths).
# hv_unity_write(<files-var> <path prefix> <chunk>...)
#   Writes the chunks (each the text one source adds to a unit) HV_UNITY_BATCH at a time into
#   <path prefix>_<n>.cpp and sets <files-var> to the files written.
function(hv_unity_write files_var prefix)
  set(files)
  set(text)
  set(n 0)
  set(batch 0)
  foreach(chunk IN LISTS ARGN)
    string(APPEND text "${chunk}")
    math(EXPR n "${n} + 1")
    if(n EQUAL HV_UNITY_BATCH)
      file(CONFIGURE OUTPUT ${prefix}_${batch}.cpp CONTENT "${text}" @ONLY)
      list(APPEND files ${prefix}_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(n 0)
      set(text)
    endif()
  endforeach()
  if(n GREATER 0)
    file(CONFIGURE OUTPUT ${prefix}_${batch}.cpp CONTENT "${text}" @ONLY)
    list(APPEND files ${prefix}_${batch}.cpp)
  endif()
  set(${files_var} ${files} PARENT_SCOPE)
endfunction()

function(hv_unity_sources batches_var alone_var name source_dir binary_dir scope)
  set(alone)
  set(chunks)
  foreach(src ${ARGN})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${source_dir})
    set(own)
    foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION GENERATED)
      get_source_file_property(value ${src} DIRECTORY ${scope} ${prop})
      if(value)
        set(own ON)
      endif()
    endforeach()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(own OR NOT src MATCHES "\\.(cpp|cc|cxx)$" OR rel MATCHES "^\\.\\./")
      list(APPEND alone ${src})
      continue()
    endif()
    list(APPEND chunks "#include \"${rel}\"\n")
  endforeach()
  hv_unity_write(files ${binary_dir}/Unity/${name} ${chunks})
  set(${batches_var} ${files} PARENT_SCOPE)
  set(${alone_var} ${alone} PARENT_SCOPE)
endfunction()

# GCC takes every source of a unity batch for a header and warns that a class of external linkage
# (a test, a callback holder) derives from a file-local one; in a source file that is intended.
function(hv_unity_warnings target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Runs once the whole tree is read, so that source properties set after hv_module count: each
# module's sources move into batches, and stay in the target (not compiled) for editors.
function(hv_finish_modules)
  get_property(modules GLOBAL PROPERTY HV_UNITY_MODULES)
  foreach(name ${modules})
    get_target_property(srcs ${name} SOURCES)
    get_target_property(source_dir ${name} SOURCE_DIR)
    get_target_property(binary_dir ${name} BINARY_DIR)
    hv_unity_sources(batches alone ${name} ${source_dir} ${binary_dir} ${source_dir} ${srcs})
    if(batches)
      set(batched ${srcs})
      list(TRANSFORM batched PREPEND ${source_dir}/ REGEX "^[^/]")
      list(REMOVE_ITEM batched ${alone})
      set_source_files_properties(${batched} DIRECTORY ${source_dir} PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${name} PRIVATE ${batches})
      hv_unity_warnings(${name})
    endif()
  endforeach()
endfunction()
if(HV_UNITY)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL hv_finish_modules)
endif()

# hv_module(<name> SOURCES ... [DEPS ...] [SYSTEM ...] [NO_UNITY])
#   One static library per module folder. DEPS are other hv modules, SYSTEM are outside libraries
#   that the module wraps (kept PRIVATE so that their headers never reach callers). NO_UNITY
#   compiles the module file by file, for a module whose sources cannot share one translation unit.
function(hv_module name)
  cmake_parse_arguments(M "NO_UNITY" "" "SOURCES;DEPS;SYSTEM" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_link_libraries(${name} PUBLIC hv_options ${M_DEPS} PRIVATE ${M_SYSTEM})
  if(NOT M_NO_UNITY)
    set_property(GLOBAL APPEND PROPERTY HV_UNITY_MODULES ${name})
  endif()
endfunction()

# hv_tests(<suite> SOURCES ... [DEPS ...] [UNITY_BATCH <n>])
#   Adds sources to the test executable of one subsystem (one executable per subsystem, collected
#   across module folders and created by hv_finish_tests at the end of the top-level list).
#   Unity batches take the executable's test files of all its folders together: each unit costs
#   the test framework's headers and its common instantiations once, so a subsystem with many
#   small folders builds in one or two units, not one per folder. File-local names in test files
#   must therefore be unique within the whole executable (scripts/unity-check.py). A test file
#   whose helpers would clash with another file's keeps them in a namespace named after the file
#   (`namespace OsPathTestLocal`); one that must define something at global scope (a comparison
#   the test framework finds by argument lookup, a seam a header declares) names it after itself.
#   UNITY_BATCH sets fewer files per unit for an executable whose tests are heavy to compile, so
#   that none of its units takes far longer than the rest of the build (on two cores, one such
#   unit compiled last holds a core alone for minutes).
function(hv_tests suite)
  if(NOT HV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "UNITY_BATCH" "SOURCES;DEPS" ${ARGN})
  if(T_UNITY_BATCH)
    set_property(GLOBAL PROPERTY HV_SUITE_${suite}_UNITY_BATCH ${T_UNITY_BATCH})
  endif()
  set(srcs)
  foreach(s ${T_SOURCES})
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HV_SUITES ${suite})
  set_property(GLOBAL APPEND PROPERTY HV_SUITE_${suite}_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY HV_SUITE_${suite}_SOURCES_${CMAKE_CURRENT_SOURCE_DIR} ${srcs})
  set_property(GLOBAL APPEND PROPERTY HV_SUITE_${suite}_DEPS ${T_DEPS})
endfunction()

# hv_test_parts(<suite> <part>=<filter> ... REST <part>)
#   Runs the test executable as several CTest entries that may run at the same time, named
#   <suite>.<part>, each the cases its test filter (patterns of --gtest_filter, no negative ones)
#   takes, in their order in one process; the REST part runs every case no other part takes, so a
#   case added later is never left out. For an executable whose one process would run far longer
#   than the rest of the suite (the player's tour): each part keeps its own folders, server and
#   display.
function(hv_test_parts suite)
  cmake_parse_arguments(P "" "REST" "" ${ARGN})
  set_property(GLOBAL PROPERTY HV_SUITE_${suite}_PARTS ${P_UNPARSED_ARGUMENTS})
  set_property(GLOBAL PROPERTY HV_SUITE_${suite}_REST ${P_REST})
endfunction()

# Wall seconds of the test executables (or their parts) that run longest, so that CTest starts them first and no
# core idles at the end while one long executable runs alone (CTest keeps its own measured costs
# once a build folder has run the tests; a fresh clone has none).
set(HV_TEST_COSTS TourTests.PlayerTourLegs01to18=700 TourTests.PlayerTourLegs19to23=510
  GmCtlTests=300 TourTests.PlayerTourLegs40on=260 TourTests.PlayerTourItems=240 GameViewTests=140
  AppTests=120 PlayTradeTests=110 TourTests.PlayerTourReach=100 DownloadTests=80 CreateTests=70 WorldMapTests=60 NetTests=60 UiTests=50 MapTests=50 GlTests=50
  TerrainTests=45 PlayTests=45 GameCliTests=45 OsTests=40 ImgTests=35 CharCreateTests=35 BaseTests=30)

# hv_discover_cases(<suite>)
#   Registers each case of a test executable (label "case") from its own list of tests, read when
#   CTest starts and again only after the executable changed. With HV_CTEST_CASES=0 in CTest's
#   environment the cases are left out of CTest's list altogether, so that a run of the whole
#   executables (-LE case) starts no executable just to list what it will not run.
function(hv_discover_cases suite)
  get_property(before DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  gtest_discover_tests(${suite} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS case)
  get_property(after DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(before)
    list(REMOVE_ITEM after ${before})
  endif()
  set(gate ${CMAKE_CURRENT_BINARY_DIR}/${suite}_cases.cmake)
  set(text)
  foreach(file ${after})
    string(APPEND text "if(NOT \"\$ENV{HV_CTEST_CASES}\" STREQUAL \"0\")\n  include(\"${file}\")\nendif()\n")
  endforeach()
  file(CONFIGURE OUTPUT ${gate} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${before} ${gate})
endfunction()

function(hv_finish_tests)
  include(GoogleTest)
  get_property(suites GLOBAL PROPERTY HV_SUITES)
  list(REMOVE_DUPLICATES suites)
  foreach(suite ${suites})
    get_property(folders GLOBAL PROPERTY HV_SUITE_${suite}_FOLDERS)
    list(REMOVE_DUPLICATES folders)
    set(srcs)
    foreach(folder ${folders})
      get_property(folder_srcs GLOBAL PROPERTY HV_SUITE_${suite}_SOURCES_${folder})
      list(APPEND srcs ${folder_srcs})
    endforeach()
    if(HV_UNITY)
      # Read by hv_unity_write, for this executable only.
      get_property(HV_UNITY_BATCH GLOBAL PROPERTY HV_SUITE_${suite}_UNITY_BATCH)
      if(NOT HV_UNITY_BATCH)
        set(HV_UNITY_BATCH $CACHE{HV_UNITY_BATCH})
      endif()
      hv_unity_sources(batches alone ${suite} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/Tests
        ${PROJECT_SOURCE_DIR} ${srcs})
      set(srcs ${batches} ${alone})
    endif()
    get_property(deps GLOBAL PROPERTY HV_SUITE_${suite}_DEPS)
    list(REMOVE_DUPLICATES deps)
    add_executable(${suite} ${srcs})
    target_link_libraries(${suite} PRIVATE hv_testing ${deps} GTest::gtest GTest::gmock)
    set_target_properties(${suite} PROPERTIES HV_TEST_CODE ON)
    if(HV_UNITY)
      hv_unity_warnings(${suite})
    endif()
    # Each case on its own (label "case", for running one by name) and the executable whole, its
    # cases in order in one process (label "whole"; or its parts, each whole, where hv_test_parts
    # splits it), so that state one case leaves behind meets the next. The test command runs the
    # whole executables.
    # The cases are listed when CTest starts, not after each link: a build that only runs the
    # whole executables (the test command) never pays for listing them.
    hv_discover_cases(${suite})
    get_property(parts GLOBAL PROPERTY HV_SUITE_${suite}_PARTS)
    get_property(rest GLOBAL PROPERTY HV_SUITE_${suite}_REST)
    if(parts)
      set(taken)
      foreach(part ${parts})
        if(NOT part MATCHES "^([A-Za-z0-9_]+)=([^-].*)$")
          message(FATAL_ERROR "hv_test_parts(${suite}): '${part}' is not <name>=<filter>")
        endif()
        hv_add_whole_test(${suite}.${CMAKE_MATCH_1} ${suite} --gtest_filter=${CMAKE_MATCH_2})
        list(APPEND taken ${CMAKE_MATCH_2})
      endforeach()
      list(JOIN taken ":" taken)
      hv_add_whole_test(${suite}.${rest} ${suite} --gtest_filter=-${taken})
    else()
      hv_add_whole_test(${suite} ${suite})
    endif()
  endforeach()
endfunction()

# hv_add_whole_test(<name> <executable> [arguments ...])
#   One CTest entry that runs the executable's cases (those the arguments filter) in one process.
function(hv_add_whole_test name executable)
  add_test(NAME ${name} COMMAND ${executable} --gtest_brief=1 ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 2400 LABELS whole)
  foreach(cost ${HV_TEST_COSTS})
    if(cost MATCHES "^([^=]+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL name)
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_2})
    endif()
  endforeach()
endfunction()

# hv_fuzz(<name> SOURCE <file> CORPUS <dir> [DEPS ...])
#   With HV_FUZZ a libFuzzer program; otherwise a replay program that feeds every file of the
#   checked-in corpus to the same entry point, run by CTest. Both abort on an assertion, so that
#   libFuzzer saves the input that reached it.
function(hv_fuzz name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  if(HV_FUZZ)
    add_executable(${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/FuzzAssertHook.cpp)
    target_link_libraries(${name} PRIVATE hv_options ${F_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(HV_TESTS)
    # Every target's replay runs in one program, FuzzReplay, which takes the target's name before
    # its corpus: one link in place of one per target. The harnesses compile in unity batches with
    # each entry point renamed after its target (the program's table of entry points and the
    # batches are written once the fuzz folder is read). Each target still exists as an object
    # library of its name, built only for a harness that cannot share a batch, so that properties
    # set on it after this call still apply.
    if(NOT TARGET FuzzReplay)
      add_executable(FuzzReplay ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplayMain.cpp
                                ${PROJECT_SOURCE_DIR}/fuzz/FuzzAssertHook.cpp
                                ${CMAKE_BINARY_DIR}/fuzz/FuzzReplayTable.cpp)
      # The replay checks that each input releases the text buffers it had decoded into.
      target_link_libraries(FuzzReplay PRIVATE hv_options hv_text)
      set_target_properties(FuzzReplay PROPERTIES HV_TEST_CODE ON)
      cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL hv_fuzz_write_table)
    endif()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${F_SOURCE})
    target_link_libraries(${name} PRIVATE hv_options ${F_DEPS})
    # The target's own source is harness code like a test's: the parser it drives is in the
    # module libraries, built and instrumented as everywhere else.
    set_target_properties(${name} PROPERTIES HV_TEST_CODE ON)
    target_link_libraries(FuzzReplay PRIVATE ${F_DEPS})
    get_filename_component(src ${F_SOURCE} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY HV_FUZZ_NAMES ${name})
    set_property(GLOBAL PROPERTY HV_FUZZ_SOURCE_${name} ${src})
    add_test(NAME ${name}.replay COMMAND FuzzReplay ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  endif()
endfunction()

# The replay program's table (each target's name and renamed entry point) and its unity batches.
# Files are rewritten only when they change, so that a new configure does not rebuild the program.
# A harness with compile definitions or options of its own, whose source is marked
# SKIP_UNITY_BUILD_INCLUSION, or whose source another target's batch already holds, builds alone
# from its object library. File-local names of the harnesses must therefore be unique across the
# fuzz folder: each harness keeps its own in a namespace named after its file
# (`namespace FuzzAtexLocal`), its entry point included. The fuzz folder's other programs write
# corpora on demand and are marked as hand-run tools.
function(hv_fuzz_write_table)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t STREQUAL "FuzzReplay")
      set_target_properties(${t} PROPERTIES HV_TOOL_CODE ON)
    endif()
  endforeach()
  get_property(names GLOBAL PROPERTY HV_FUZZ_NAMES)
  set(batched_sources)
  set(chunks)
  foreach(name ${names})
    get_property(src GLOBAL PROPERTY HV_FUZZ_SOURCE_${name})
    get_target_property(defs ${name} COMPILE_DEFINITIONS)
    get_target_property(opts ${name} COMPILE_OPTIONS)
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(NOT HV_UNITY OR defs OR opts OR skip OR src IN_LIST batched_sources OR rel MATCHES "^\\.\\./")
      target_compile_definitions(${name} PRIVATE LLVMFuzzerTestOneInput=HvFuzzEntry_${name})
      target_sources(FuzzReplay PRIVATE $<TARGET_OBJECTS:${name}>)
      continue()
    endif()
    list(APPEND batched_sources ${src})
    list(APPEND chunks "#define LLVMFuzzerTestOneInput HvFuzzEntry_${name}\n#include \"${rel}\"\n#undef LLVMFuzzerTestOneInput\n")
  endforeach()
  hv_unity_write(batches ${CMAKE_BINARY_DIR}/fuzz/Unity/FuzzReplay ${chunks})
  if(batches)
    target_sources(FuzzReplay PRIVATE ${batches})
    hv_unity_warnings(FuzzReplay)
  endif()
  set(text "// Made by the build from the fuzz targets' list.\n#include \"fuzz/FuzzReplay.h\"\n\n")
  foreach(n ${names})
    string(APPEND text "extern \"C\" int HvFuzzEntry_${n}(const uint8_t* data, size_t size);\n")
  endforeach()
  string(APPEND text "\nconst FuzzReplayTarget g_fuzzReplayTargets[] = {\n")
  foreach(n ${names})
    string(APPEND text "    {\"${n}\", HvFuzzEntry_${n}},\n")
  endforeach()
  string(APPEND text "};\nconst size_t g_fuzzReplayTargetCount = sizeof(g_fuzzReplayTargets) / sizeof(g_fuzzReplayTargets[0]);\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/FuzzReplayTable.cpp CONTENT "${text}" @ONLY)
endfunction()

# hv_bench(<name> SOURCES ... [DEPS ...])
function(hv_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE hv_options ${B_DEPS} benchmark::benchmark)
endfunction()

# Build-cost measurement (scripts/ci-cost.sh): with HV_COST_LOG set, every compile, link and
# custom command (the data generators) appends its CPU seconds to that file.
set(HV_COST_LOG "" CACHE FILEPATH "File that collects CPU seconds per compile and link")
if(HV_COST_LOG)
  set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE
    "${PROJECT_SOURCE_DIR}/scripts/ci-cost-launch.sh ${HV_COST_LOG} compile")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
    "${PROJECT_SOURCE_DIR}/scripts/ci-cost-launch.sh ${HV_COST_LOG} link")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
    "${PROJECT_SOURCE_DIR}/scripts/ci-cost-launch.sh ${HV_COST_LOG} custom")
endif()
