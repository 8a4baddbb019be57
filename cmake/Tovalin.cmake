# Build helpers shared by every folder.

# Where the device maker's support software lives in the build (the mobile-device library, the
# backup tool) and its sibling support folder (the CoreFoundation library). The HKEY_LOCAL_MACHINE
# values written by platform/mobiledevice point here.
set(TOVALIN_MOBILEDEVICE_DIR "${TOVALIN_BIN_DIR}/Apple/Mobile Device Support")
set(TOVALIN_APPLE_SUPPORT_DIR "${TOVALIN_BIN_DIR}/Apple/Apple Application Support")
# The version of the device support our mobile-device library stands in for: what the program's
# check of the device support reads (the lowest it accepts is 12.2.0.0, iTunesVer.ini beside
# the program may ask for another).
set(TOVALIN_DEVICE_SUPPORT_VERSION "12.13.0.9")

# tovalin_library(<name> [SHARED] [DEPS <public deps>...] [PRIVATE_DEPS <deps>...])
#   One library from every .cpp file of the current folder. Headers are included by their
#   path from the repository root ("platform/base/utf.h").
function(tovalin_library name)
  cmake_parse_arguments(A "SHARED" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(A_SHARED)
    add_library(${name} SHARED ${srcs} ${A_SOURCES})
  else()
    add_library(${name} STATIC ${srcs} ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# tovalin_test(<name> LABEL <ctest label> [DEPS <libs>...])
#   One GoogleTest program test_<name> from every .cpp file of the current folder, run by ctest.
#   Each test carries the label of the folder it tests, so `ctest -L recovery` runs one subsystem.
#   FIXTURES names ctest fixtures (set up by other tests) that every test of the program needs.
#   Each test runs in a process of its own, except with SHARED_DISPLAY: the program's tests share
#   one X server and GTK (SharedGtkTestDisplay), so ctest runs the program as one test, its tests
#   one after another in one process; TIMEOUT then bounds the whole program.
#   TIMEOUT (seconds) only ends a test that hangs: the tests wait for the states they need, and a
#   machine with every processor busy (scripts/soak) makes the longest take several times longer
#   than on a quiet one, so the limits stand well above what the slowest test takes there.
function(tovalin_test name)
  cmake_parse_arguments(A "SHARED_DISPLAY" "LABEL;TIMEOUT" "DEPS;SOURCES;FIXTURES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${srcs} ${A_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} tovalin_testsupport GTest::gtest GTest::gmock)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  set(properties LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT})
  if(A_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED ${A_FIXTURES})
  endif()
  if(A_SHARED_DISPLAY)
    add_test(NAME test_${name} COMMAND test_${name})
    set_tests_properties(test_${name} PROPERTIES ${properties})
    return()
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# tovalin_fuzz(<name> SOURCES <file> DEPS <libs>...)
#   A libFuzzer program fuzz_<name>; built only with -DTOVALIN_FUZZ=ON under clang.
function(tovalin_fuzz name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(fuzz_${name} ${A_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# tovalin_bench(<name> DEPS <libs>...)
#   A Google Benchmark program bench_<name> from bench/<name>.cpp.
function(tovalin_bench name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${A_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# tovalin_embed_version(<target> [VERSION <a.b.c.d>])
#   Gives a program or shared library of ours the version block that the version-text
#   routines read back from the file: the project's version, or the one given.
function(tovalin_embed_version target)
  cmake_parse_arguments(A "" "VERSION" "" ${ARGN})
  if(NOT A_VERSION)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:tovalin_version_block>)
    return()
  endif()
  string(REPLACE "." ";" parts "${A_VERSION}")
  list(GET parts 0 TV_BLOCK_MAJOR)
  list(GET parts 1 TV_BLOCK_MINOR)
  list(GET parts 2 TV_BLOCK_PATCH)
  list(GET parts 3 TV_BLOCK_TWEAK)
  set(TV_BLOCK_VERSION ${A_VERSION})
  set(generated ${PROJECT_BINARY_DIR}/generated/version_block_${target}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/platform/base/version_block.cpp.in ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()

# tovalin_registry_value(<target> KEY <key path> NAME <value name> TYPE <sz|expand_sz|dword|binary>
#                        DATA <data> [HIVE <file>])
#   Makes <target>, built with everything, which sets one value of HKEY_LOCAL_MACHINE in the
#   registry file beside the program (or in HIVE). DATA may use generator expressions.
function(tovalin_registry_value target)
  cmake_parse_arguments(A "" "KEY;NAME;TYPE;DATA;HIVE" "" ${ARGN})
  if(NOT A_HIVE)
    set(A_HIVE ${TOVALIN_BIN_DIR}/registry/HKEY_LOCAL_MACHINE.reg)
  endif()
  add_custom_target(${target} ALL
    COMMAND tovalin_reg --file ${A_HIVE} set "HKLM\\${A_KEY}" "${A_NAME}" ${A_TYPE} "${A_DATA}"
    COMMENT "Registry: ${A_KEY} ${A_NAME}"
    VERBATIM)
  add_dependencies(${target} tovalin_reg)
endfunction()

# tovalin_check_link_closure(<target>... WITHOUT <target>...)
#   Fails the configuration when one of the targets links (directly or through the libraries it
#   links) one of the WITHOUT targets: keeps the lower folders free of what only the upper ones
#   may use. Call it once every target is defined.
function(tovalin_check_link_closure)
  cmake_parse_arguments(A "" "" "WITHOUT" ${ARGN})
  foreach(start ${A_UNPARSED_ARGUMENTS})
    set(seen "")
    set(queue ${start})
    set(via_${start}_${start} ${start})
    while(queue)
      list(POP_FRONT queue current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      if(current IN_LIST A_WITHOUT)
        message(FATAL_ERROR "${start} must not link ${current} (${via_${start}_${current}})")
      endif()
      if(NOT TARGET ${current})
        continue()
      endif()
      get_target_property(deps ${current} INTERFACE_LINK_LIBRARIES)
      get_target_property(own ${current} LINK_LIBRARIES)
      foreach(dep ${deps} ${own})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
        if(dep MATCHES "^\\$<" OR dep MATCHES "-NOTFOUND$" OR dep IN_LIST seen)
          continue()
        endif()
        if(NOT DEFINED via_${start}_${dep})
          set(via_${start}_${dep} "${via_${start}_${current}} -> ${dep}")
        endif()
        list(APPEND queue ${dep})
      endforeach()
    endwhile()
  endforeach()
endfunction()
