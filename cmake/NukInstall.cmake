# SPDX-License-Identifier: LGPL-2.1-or-later
# find_package(nuk): one targets file per kind of library, each naming the targets nuk::misc
# and so on; nukConfig.cmake includes one of them.
include(CMakePackageConfigHelpers)
foreach(nuk_kind static shared)
  string(TOUPPER ${nuk_kind} nuk_upper)
  if(NUK_BUILD_${nuk_upper})
    install(EXPORT nukTargets-${nuk_kind} NAMESPACE nuk::
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
  endif()
endforeach()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/nukConfig.cmake.in
  ${CMAKE_BINARY_DIR}/nukConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/nukConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/nukConfig.cmake ${CMAKE_BINARY_DIR}/nukConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuk)
