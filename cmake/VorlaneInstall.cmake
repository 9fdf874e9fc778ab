# Install rules: the libraries, both header trees, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(VORLANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorlane)
get_target_property(VORLANE_LIBRARY_TYPE vorlane TYPE)

install(TARGETS vorlane vorlane_platform EXPORT vorlaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vorlane ${PROJECT_SOURCE_DIR}/platform
  DESTINATION ${VORLANE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h"
  # Includes simdjson, which only our sources may see (the libraries link it privately).
  REGEX "/platform/json/OnDemand\\.h$" EXCLUDE)

install(EXPORT vorlaneTargets NAMESPACE vorlane:: DESTINATION ${VORLANE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorlaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorlaneConfig.cmake INSTALL_DESTINATION ${VORLANE_CMAKE_DIR})
# 0.x: a new minor version may break the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorlaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorlaneConfig.cmake ${PROJECT_BINARY_DIR}/vorlaneConfigVersion.cmake
  DESTINATION ${VORLANE_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so `cmake --install --prefix` and
# DESTDIR both give a working file.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORLANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VORLANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH VORLANE_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" VORLANE_PC_UP "${VORLANE_PC_UP}")
  set(VORLANE_PC_PREFIX "\${pcfiledir}/${VORLANE_PC_UP}")
  set(VORLANE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${VORLANE_INSTALL_INCLUDEDIR}")
  set(VORLANE_PC_INCLUDEDIR "${VORLANE_INSTALL_INCLUDEDIR}")
else()
  set(VORLANE_PC_INCLUDEDIR "\${prefix}/${VORLANE_INSTALL_INCLUDEDIR}")
endif()
# Only the interface's own dependency is required: pkg-config hands out the Cflags of
# Requires.private modules too, and those of what we link privately (simdjson's and
# utf8proc's defines) are for our sources alone. Their libraries are named outright
# instead: in Libs for a static library, which leaves them to the app's link, and with
# everything they need in turn in Libs.private, for `pkg-config --static`. They are
# asked of pkg-config as an app's build would ask (pkg_check_modules would name the
# system's own library folder too).
set(VORLANE_PC_LINKED_MODULES libcurl sqlite3 libutf8proc simdjson)
function(vorlane_pc_libs out)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --libs ${ARGN} ${VORLANE_PC_LINKED_MODULES}
    OUTPUT_VARIABLE libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${libs}" PARENT_SCOPE)
endfunction()
vorlane_pc_libs(VORLANE_PC_LIBS_PRIVATE --static)
if(VORLANE_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  vorlane_pc_libs(VORLANE_PC_LIBS_LINKED)
  string(PREPEND VORLANE_PC_LIBS_LINKED " ")
else()
  set(VORLANE_PC_LIBS_LINKED "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlane.pc.in ${PROJECT_BINARY_DIR}/vorlane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorlane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
