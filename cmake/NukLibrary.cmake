# SPDX-License-Identifier: LGPL-2.1-or-later
# nuk_add_library(<folder> <short> [DEPENDS <alias>...])
# One library per folder: every src/*.cpp, public headers under include/<folder>/. Static, or
# shared with BUILD_SHARED_LIBS=ON; the two can be installed into one prefix side by side.
#
# The version comes from the <FOLDER>_VERSION_MAJOR/MINOR/PATCH macros of the library's
# information header include/<folder>/<folder>v.h, the one place it is written; it becomes
# the shared library's VERSION (SOVERSION its major number) and the .pc file's Version.
#
# Symbols are hidden by default; the public headers mark what is exported with the library's
# <FOLDER>_API macro (include/<folder>/<folder>_export.h). The sources are compiled once, into
# an object library, and the tests link nuk::<short>_internal: the installed library itself
# in a static build, a static archive of the same objects in a shared one, so that the unit
# tests still reach the nuk:: internals the shared library does not export.
function(nuk_library_version folder out_var)
  string(TOUPPER ${folder} upper)
  set(header ${CMAKE_CURRENT_SOURCE_DIR}/include/${folder}/${folder}v.h)
  file(STRINGS ${header} lines REGEX "^#define ${upper}_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
  set(version "")
  foreach(part MAJOR MINOR PATCH)
    set(number "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define ${upper}_VERSION_${part} +([0-9]+)")
        set(number ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(number STREQUAL "")
      message(FATAL_ERROR "${header}: no ${upper}_VERSION_${part}")
    endif()
    list(APPEND version ${number})
  endforeach()
  list(JOIN version "." version)
  set(${out_var} ${version} PARENT_SCOPE)
endfunction()

function(nuk_add_library folder short)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  nuk_library_version(${folder} version)
  string(REGEX MATCH "^[0-9]+" soversion ${version})
  message(STATUS "nuk: ${folder} ${version}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  set(target nuk${short})

  set(includes $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  add_library(${target}_objects OBJECT ${sources})
  set_target_properties(${target}_objects PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ${BUILD_SHARED_LIBS})
  target_include_directories(${target}_objects PUBLIC ${includes}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_features(${target}_objects PRIVATE cxx_std_20)
  target_link_libraries(${target}_objects PRIVATE ${ARG_DEPENDS} nuk::internal nuk::warnings)

  add_library(${target} $<TARGET_OBJECTS:${target}_objects>)
  add_library(nuk::${short} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${short} OUTPUT_NAME nuk${short}
    VERSION ${version} SOVERSION ${soversion} LINKER_LANGUAGE CXX)
  target_include_directories(${target} PUBLIC ${includes})
  # A library's public headers may use its dependencies' records, so they stay PUBLIC.
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  if(BUILD_SHARED_LIBS)
    # The libstdc++ templates instantiated here carry default visibility of their own; the
    # version script keeps every C++ (mangled) name local, so the shared library exports
    # exactly the C functions and globals its headers mark.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/nuk.map -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/nuk.map)
    target_link_libraries(${target} PRIVATE m)
    if(NUK_INSTALL_RPATH)
      # Finds the libraries it needs beside itself, wherever the prefix is moved.
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
    add_library(${target}_internal STATIC $<TARGET_OBJECTS:${target}_objects>)
    target_include_directories(${target}_internal PUBLIC ${includes})
    set(internal_deps "")
    foreach(dep IN LISTS ARG_DEPENDS)
      list(APPEND internal_deps ${dep}_internal)
    endforeach()
    target_link_libraries(${target}_internal PUBLIC ${internal_deps} m)
    add_library(nuk::${short}_internal ALIAS ${target}_internal)
  else()
    # A C program linking the static library with cc needs the C++ runtime and libm; as
    # private dependencies they reach only the link line of the consumers.
    target_link_libraries(${target} PRIVATE stdc++ m)
    add_library(nuk::${short}_internal ALIAS ${target})
  endif()

  if(BUILD_SHARED_LIBS)
    set(kind shared)
  else()
    set(kind static)
  endif()
  install(TARGETS ${target} EXPORT nukTargets-${kind}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY include/${folder} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  set(NUK_PC_NAME ${folder})
  set(NUK_PC_LIB nuk${short})
  set(NUK_PC_VERSION ${version})
  set(NUK_PC_REQUIRES "")
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "nuk::" "libnuk" depfolder ${dep})
    string(APPEND NUK_PC_REQUIRES " ${depfolder}")
  endforeach()
  # Relocatable: the prefix is found from where the .pc file lies.
  file(RELATIVE_PATH NUK_PC_UP /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
  string(REGEX REPLACE "/$" "" NUK_PC_UP "${NUK_PC_UP}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/nuk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${folder}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${folder}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
