# sandtray_library(NAME SOURCES ... [DEPS ...])
#   One target per source folder of the product (platform/, module/, host/): an OBJECT library
#   that the product library libsandtray is made of (see cmake/SandtrayProduct.cmake). Headers are
#   included from the repository root ("platform/scene/GameObject.h"); DEPS are the folders (and
#   outside libraries) this folder builds on, and the only folders whose headers it may include
#   (tests/layout checks that). A folder's target is never linked on its own: programs, tests and
#   benchmarks link libsandtray (sandtray_link_deps below turns folder names into it).
function(sandtray_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(${name} OBJECT ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY SANDTRAY_PRODUCT_PARTS ${name})
  # "target|source,source,...|dep,dep,..." for the include-layout test (tests/layout).
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${source})
    list(APPEND sources ${source})
  endforeach()
  list(JOIN sources "," sources)
  list(JOIN ARG_DEPS "," deps)
  set_property(GLOBAL APPEND PROPERTY SANDTRAY_LAYOUT_LINES "${name}|${sources}|${deps}")
endfunction()

# sandtray_link_deps(OUT DEPS ...)
#   DEPS with every product folder target replaced by the product library (once): linking a
#   folder's objects a second time into a program would give it a second copy of the engine.
function(sandtray_link_deps out)
  get_property(parts GLOBAL PROPERTY SANDTRAY_PRODUCT_PARTS)
  set(result)
  set(product FALSE)
  foreach(dep IN LISTS ARGN)
    if(dep IN_LIST parts)
      set(product TRUE)
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  if(product)
    list(PREPEND result sandtray_lib)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# sandtray_test(NAME SOURCES ... [DEPS ...] [LABELS ...])
#   One GoogleTest executable per test file group, registered with CTest case by case.
#   Tests run with SANDTRAY_TEST_PACKAGE pointing at the assembled application package.
function(sandtray_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  sandtray_link_deps(deps ${ARG_DEPS})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${deps} sandtray_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SANDTRAY_TEST_PACKAGE="${SANDTRAY_PACKAGE_DIR}"
                                              SANDTRAY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
