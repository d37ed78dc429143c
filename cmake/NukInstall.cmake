include(CMakePackageConfigHelpers)
install(EXPORT nukTargets NAMESPACE nuk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/nukConfig.cmake.in
  ${CMAKE_BINARY_DIR}/nukConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/nukConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/nukConfig.cmake ${CMAKE_BINARY_DIR}/nukConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
