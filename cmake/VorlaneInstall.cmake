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
  FILES_MATCHING PATTERN "*.h")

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
# What our libraries link privately: a static library hands it to every app's link, so
# it is required outright; a shared one needs it only for a static link of the app.
set(VORLANE_PC_PUBLIC "nlohmann_json >= 3.10")
set(VORLANE_PC_PRIVATE "libcurl sqlite3 libutf8proc simdjson")
if(VORLANE_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  set(VORLANE_PC_REQUIRES "${VORLANE_PC_PUBLIC} ${VORLANE_PC_PRIVATE}")
  set(VORLANE_PC_REQUIRES_PRIVATE "")
else()
  set(VORLANE_PC_REQUIRES "${VORLANE_PC_PUBLIC}")
  set(VORLANE_PC_REQUIRES_PRIVATE "${VORLANE_PC_PRIVATE}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlane.pc.in ${PROJECT_BINARY_DIR}/vorlane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorlane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
