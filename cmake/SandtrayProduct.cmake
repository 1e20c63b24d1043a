# libsandtray: the product library a host links, made of every folder target of platform/,
# module/ and host/ (each sandtray_library call joins it; nothing to list here). Types register
# explicitly (Engine::Start, sandtray_create), so nothing depends on load-time initialisation.
get_property(SANDTRAY_PARTS GLOBAL PROPERTY SANDTRAY_PRODUCT_PARTS)
add_library(sandtray_lib SHARED)
# The folders' objects go in; in the build tree their usage requirements (include paths, outside
# libraries) pass on to programs and tests that link the library.
foreach(part IN LISTS SANDTRAY_PARTS)
  target_link_libraries(sandtray_lib PUBLIC $<BUILD_INTERFACE:${part}>)
endforeach()
target_include_directories(sandtray_lib PUBLIC $<INSTALL_INTERFACE:include>)
set_target_properties(sandtray_lib PROPERTIES
  OUTPUT_NAME sandtray
  EXPORT_NAME sandtray
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
add_library(Sandtray::sandtray ALIAS sandtray_lib)

# Installation: the library, the C header, a pkg-config file, a CMake package and the
# application package (built-in scenes and resources).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
install(TARGETS sandtray_lib EXPORT SandtrayTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/host/include/sandtray/sandtray.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sandtray)
install(DIRECTORY ${SANDTRAY_PACKAGE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/sandtray/package)

set(SANDTRAY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Sandtray)
install(EXPORT SandtrayTargets NAMESPACE Sandtray:: DESTINATION ${SANDTRAY_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/SandtrayConfig.cmake.in
  ${CMAKE_BINARY_DIR}/SandtrayConfig.cmake
  INSTALL_DESTINATION ${SANDTRAY_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/SandtrayConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/SandtrayConfig.cmake ${CMAKE_BINARY_DIR}/SandtrayConfigVersion.cmake
  DESTINATION ${SANDTRAY_CMAKE_DIR})

# The file names its prefix relative to itself, so that an installation may be moved (or made
# with `cmake --install --prefix DIR`).
set(SANDTRAY_PC_PREFIX "\${pcfiledir}")
foreach(component IN LISTS CMAKE_INSTALL_LIBDIR ITEMS pkgconfig)
  string(REPLACE "/" ";" parts "${component}")
  foreach(part IN LISTS parts)
    string(APPEND SANDTRAY_PC_PREFIX "/..")
  endforeach()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/sandtray.pc.in ${CMAKE_BINARY_DIR}/sandtray.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/sandtray.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The folder targets and what each builds on, for the include-layout test (tests/layout).
get_property(SANDTRAY_LAYOUT GLOBAL PROPERTY SANDTRAY_LAYOUT_LINES)
list(JOIN SANDTRAY_LAYOUT "\n" SANDTRAY_LAYOUT_TEXT)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layout.txt CONTENT "${SANDTRAY_LAYOUT_TEXT}\n")
