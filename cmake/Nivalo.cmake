# Helpers shared by every folder's CMakeLists.txt.

function(nivalo_add_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

function(nivalo_add_all_subdirs parent)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# nivalo_library(name [DEPS lib...]): a static library of every *.cpp in the calling folder.
function(nivalo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  # A library's files are compiled a few at a time as one unit, as the tests' are: most of a
  # file's compile time went on the standard headers, which a unit parses once for several
  # files; it cut the libraries' compile time by seven tenths. So within a folder file-local
  # names must differ (a file-local function must not share its name with another file's
  # either: in one unit the two would overload). GCC takes each file as a header of the unit
  # and would warn of its file-local types in its own templates, a warning meant for headers
  # that several units include.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# nivalo_test(name [LABELS label...] [DRIVES suite...] [DEPS lib...]): one GoogleTest program of
# every *.cpp in the calling folder, its tests carrying the CTest labels given. The tests of the
# suites named in DRIVES play a receiver's fixes in real time and mostly sleep: they carry the
# label "drive" as well, which scripts/test.sh runs beside the rest and the sanitizer run leaves
# out.
function(nivalo_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;DRIVES;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} nivalo_test_support nivalo_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    NIVALO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NIVALO_PROGRAM_DIR="${NIVALO_PROGRAM_DIR}"
    NIVALO_DEMO_ROUTE="${NIVALO_DEMO_ROUTE}")
  nivalo_test_code_flags(${name})
  # The test files of a folder are compiled a few at a time as one unit: each parses GoogleTest
  # and the headers under test once instead of once per file, which halves the tests' compile
  # time. Their file-local names must therefore differ within a folder.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  # The whole-program runs take seconds each where a unit test takes milliseconds: started
  # first, they do not leave one core running the last of them while the other idles. (CTest
  # orders by the times of the previous run, which a fresh build folder has not got.)
  set(cost)
  if("program" IN_LIST ARG_LABELS)
    set(cost COST 1000)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300 ${labels} ${cost} ENVIRONMENT "NIVALO_DISPLAY=headless;NIVALO_AUDIO=null")
  if(ARG_DRIVES)
    # The tests are known only once the program lists them, when CTest reads the list: this
    # file runs after the list's, over the names it set.
    list(JOIN ARG_DRIVES "|" suites)
    set(drives ${CMAKE_CURRENT_BINARY_DIR}/${name}_drives.cmake)
    file(WRITE ${drives}
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  if(test MATCHES [[^(${suites})\\.]])\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES LABELS [[${ARG_LABELS};drive]])\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${drives})
  endif()
  # Fuzz targets named tests/fuzz/<name minus _tests>_*.cpp link what this test program links.
  string(REGEX REPLACE "_tests$" "" prefix ${name})
  file(GLOB fuzzers ${CMAKE_SOURCE_DIR}/tests/fuzz/${prefix}_*.cpp)
  foreach(f ${fuzzers})
    get_filename_component(fname ${f} NAME_WE)
    nivalo_fuzzer(${fname} SOURCE ${f} DEPS ${ARG_DEPS})
  endforeach()
endfunction()

# The tests' own code is mostly GoogleTest's assertion templates: at -O2 with full debug
# information it took two thirds of the build, and optimising it at all costs a seventh of its
# compile time for nothing the tests need. The libraries under test keep the build's flags; line
# tables stay for backtraces and sanitizer reports.
function(nivalo_test_code_flags target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g1>
                                           $<$<CONFIG:Debug>:-g1>)
endfunction()

# nivalo_fuzzer(name SOURCE file [DEPS lib...]): a fuzz target, registered with CTest (label
# "fuzz") so that every build exercises it on tests/fuzz/corpus/<name> and a bounded run of generated inputs.
# With libFuzzer (NIVALO_LIBFUZZER, clang) the target is a libFuzzer program, which CTest runs
# over the seeds and as many seeded mutations as the driver makes (tests/fuzz/driver.cpp), writing
# nothing but a failing input; without it the same entry point is linked with that driver.
set(NIVALO_FUZZ_RUNS 3000)
function(nivalo_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  add_executable(fuzz_${name} ${ARG_SOURCE})
  if(NIVALO_LIBFUZZER)
    # The libraries are instrumented by the root CMakeLists.txt; this adds libFuzzer's main.
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    # The seeds as files, not as a corpus folder, which libFuzzer would add its finds to.
    file(GLOB seeds CONFIGURE_DEPENDS ${corpus}/*)
    list(LENGTH seeds count)
    math(EXPR runs "${count} + ${NIVALO_FUZZ_RUNS}")
    list(JOIN seeds "," seedList)
    set(seedArg)
    if(seeds)
      set(seedArg -seed_inputs=${seedList})
    endif()
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} -seed=12345 -runs=${runs} ${seedArg}
                                       -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}-)
  else()
    if(NOT TARGET nivalo_fuzz_driver)
      add_library(nivalo_fuzz_driver STATIC ${CMAKE_SOURCE_DIR}/tests/fuzz/driver.cpp)
      nivalo_test_code_flags(nivalo_fuzz_driver)
    endif()
    target_link_libraries(fuzz_${name} PRIVATE nivalo_fuzz_driver)
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} ${corpus})
  endif()
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  nivalo_test_code_flags(fuzz_${name})
endfunction()

# nivalo_bench(name SOURCES file... [DEPS lib...]).
function(nivalo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} nivalo_test_support benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
endfunction()
