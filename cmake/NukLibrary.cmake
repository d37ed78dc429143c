# nuk_add_library(<folder> <short> [DEPENDS <alias>...])
# One static library per folder: every src/*.cpp, public headers under include/<folder>/.
function(nuk_add_library folder short)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  set(target nuk${short})
  add_library(${target} STATIC ${sources})
  add_library(nuk::${short} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${short} OUTPUT_NAME nuk${short})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include/${folder}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${folder}>)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE $<BUILD_INTERFACE:nuk::internal>
    $<BUILD_INTERFACE:nuk::warnings>)
  # C programs link the static library with cc: they need the C++ runtime and libm.
  target_link_libraries(${target} INTERFACE stdc++ m)
  install(TARGETS ${target} EXPORT nukTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY include/${folder} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(NUK_PC_NAME ${folder})
  set(NUK_PC_LIB nuk${short})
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
