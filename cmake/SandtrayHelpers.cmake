# sandtray_library(NAME SOURCES ... [DEPS ...])
#   One shared library per source folder; headers are included from the repository root
#   ("platform/scene/GameObject.h"). Shared, so that every type's registration beside its class
#   runs when the library loads, even for types that are only ever found by name.
function(sandtray_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# sandtray_test(NAME SOURCES ... [DEPS ...] [LABELS ...])
#   One GoogleTest executable per test file group, registered with CTest case by case.
#   Tests run with SANDTRAY_TEST_PACKAGE pointing at the assembled application package.
function(sandtray_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} sandtray_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SANDTRAY_TEST_PACKAGE="${SANDTRAY_PACKAGE_DIR}"
                                              SANDTRAY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
