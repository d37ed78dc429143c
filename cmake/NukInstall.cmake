# SPDX-License-Identifier: LGPL-2.1-or-later
# find_package(nuk): one targets file per kind of build, so a static and a shared build
# installed into one prefix do not overwrite each other's.
include(CMakePackageConfigHelpers)
if(BUILD_SHARED_LIBS)
  set(nuk_kind shared)
else()
  set(nuk_kind static)
endif()
install(EXPORT nukTargets-${nuk_kind} NAMESPACE nuk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/nukConfig.cmake.in
  ${CMAKE_BINARY_DIR}/nukConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/nukConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/nukConfig.cmake ${CMAKE_BINARY_DIR}/nukConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
