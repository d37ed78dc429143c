# SPDX-License-Identifier: LGPL-2.1-or-later
# nuk_add_library(<folder> <short> [DEPENDS <alias>...])
# One library per folder: every src/*.cpp, public headers under include/<folder>/. The
# sources are compiled once, into a position-independent object library, and linked into a
# static and a shared library (NUK_BUILD_STATIC, NUK_BUILD_SHARED; both by default), which
# install side by side.
#
# The version comes from the <FOLDER>_VERSION_MAJOR/MINOR/PATCH macros of the library's
# information header include/<folder>/<folder>v.h, the one place it is written; it becomes
# the shared library's VERSION (SOVERSION its major number) and the .pc file's Version.
#
# Symbols are hidden by default; the public headers mark what is exported with the library's
# <FOLDER>_API macro (include/<folder>/<folder>_export.h). nuk::<short> (the build target
# nuk<short>) is the shared library where it is built (so the C tests and the programs prove
# the exports), else the static one;
# nuk::<short>_internal is the static archive (one of the same objects where only the shared
# library is installed), through which the unit tests reach the nuk:: internals the shared
# library does not export.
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
  # nuk::misc -> nukmisc: the build targets of the libraries this one needs.
  set(deps "")
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "nuk::" "nuk" dep ${dep})
    list(APPEND deps ${dep})
  endforeach()

  set(includes $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  add_library(${target}_objects OBJECT ${sources})
  set_target_properties(${target}_objects PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ${NUK_BUILD_SHARED})
  target_include_directories(${target}_objects PUBLIC ${includes}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_features(${target}_objects PRIVATE cxx_std_20)
  target_link_libraries(${target}_objects PRIVATE ${ARG_DEPENDS} nuk::internal nuk::warnings)

  # Both kinds carry the same names: libnuk<short>.a and .so, nuk::<short> when installed.
  # The build target nuk<short> is the shared library where it is built, else the static
  # one; with both, the static one is nuk<short>_static.
  set(suffix_shared "")
  set(suffix_static "")
  if(NUK_BUILD_SHARED)
    set(suffix_static _static)
  endif()
  foreach(kind static shared)
    string(TOUPPER ${kind} upper)
    if(NOT NUK_BUILD_${upper})
      continue()
    endif()
    set(lib ${target}${suffix_${kind}})
    set(lib_${kind} ${lib})
    add_library(${lib} ${upper} $<TARGET_OBJECTS:${target}_objects>)
    set_target_properties(${lib} PROPERTIES EXPORT_NAME ${short}
      OUTPUT_NAME nuk${short} VERSION ${version} SOVERSION ${soversion} LINKER_LANGUAGE CXX)
    target_include_directories(${lib} PUBLIC ${includes})
    # A library's public headers may use its dependencies' records, so they stay PUBLIC.
    list(TRANSFORM deps APPEND "${suffix_${kind}}" OUTPUT_VARIABLE kind_deps)
    target_link_libraries(${lib} PUBLIC ${kind_deps})
    install(TARGETS ${lib} EXPORT nukTargets-${kind}
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
  if(NUK_BUILD_STATIC)
    # A C program linking the static library with cc needs the C++ runtime and libm; as
    # private dependencies they reach only the link line of the consumers.
    target_link_libraries(${lib_static} PRIVATE stdc++ m)
    add_library(nuk::${short}_internal ALIAS ${lib_static})
  else()
    add_library(${target}_internal STATIC $<TARGET_OBJECTS:${target}_objects>)
    target_include_directories(${target}_internal PUBLIC ${includes})
    list(TRANSFORM deps APPEND _internal OUTPUT_VARIABLE internal_deps)
    target_link_libraries(${target}_internal PUBLIC ${internal_deps} m)
    add_library(nuk::${short}_internal ALIAS ${target}_internal)
  endif()
  if(NUK_BUILD_SHARED)
    # The libstdc++ templates instantiated here carry default visibility of their own; the
    # version script keeps every C++ (mangled) name local, so the shared library exports
    # exactly the C functions and globals its headers mark.
    target_link_options(${lib_shared} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/nuk.map)
    if(NOT (NUK_SANITIZE OR NUK_UBSAN OR NUK_FUZZ))
      # (With the sanitizers their runtime, which the program brings, is left undefined.)
      target_link_options(${lib_shared} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${lib_shared} APPEND PROPERTY LINK_DEPENDS
      ${PROJECT_SOURCE_DIR}/cmake/nuk.map)
    target_link_libraries(${lib_shared} PRIVATE m)
    if(NUK_INSTALL_RPATH)
      # Finds the libraries it needs beside itself, wherever the prefix is moved.
      set_target_properties(${lib_shared} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endif()
  add_library(nuk::${short} ALIAS ${target})
  install(DIRECTORY include/${folder} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  # <folder>.pc names -lnuk<short>: the shared library where it is installed (the linker
  # takes the .so before the .a). <folder>-static.pc names the archive itself (-l:, as the
  # GNU and LLVM linkers read it), so that it links the static libraries whatever else lies
  # beside them, with the C++ runtime and libm after them.
  set(NUK_PC_VERSION ${version})
  # Relocatable: the prefix is found from where the .pc file lies.
  file(RELATIVE_PATH NUK_PC_UP /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
  string(REGEX REPLACE "/$" "" NUK_PC_UP "${NUK_PC_UP}")
  set(pcs ${folder})
  if(NUK_BUILD_STATIC)
    list(APPEND pcs ${folder}-static)
  endif()
  foreach(pc IN LISTS pcs)
    set(NUK_PC_NAME ${pc})
    set(suffix "")
    if(pc MATCHES "-static$")
      set(suffix -static)
      set(NUK_PC_REQUIRES_FIELD Requires)
      set(NUK_PC_LIBS "-L\${libdir} -l:libnuk${short}.a -lstdc++ -lm")
      set(NUK_PC_LIBS_PRIVATE "")
    else()
      set(NUK_PC_REQUIRES_FIELD Requires.private)
      set(NUK_PC_LIBS "-L\${libdir} -lnuk${short}")
      set(NUK_PC_LIBS_PRIVATE "-lstdc++ -lm")
    endif()
    set(NUK_PC_REQUIRES "")
    foreach(dep IN LISTS ARG_DEPENDS)
      string(REPLACE "nuk::" "libnuk" depfolder ${dep})
      string(APPEND NUK_PC_REQUIRES " ${depfolder}${suffix}")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/nuk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endfunction()
