# SPDX-License-Identifier: LGPL-2.1-or-later
# nuk_add_fuzz_targets(<folder> <alias>)
# Each <folder>/fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput. With any compiler it is
# linked with a replay main and its corpus/<name> and regressions/<name> run under CTest;
# with NUK_FUZZ=ON (clang) it is also linked with libFuzzer as <name>_fuzz.
function(nuk_add_fuzz_targets folder alias)
  set(dir ${PROJECT_SOURCE_DIR}/${folder}/fuzz)
  file(GLOB targets CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(src IN LISTS targets)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${stem})
    if(BUILD_TESTING)
      add_executable(${name}_replay ${src} ${PROJECT_SOURCE_DIR}/testutil/fuzz_replay.cpp)
      target_link_libraries(${name}_replay PRIVATE ${alias}_internal nuk::internal)
      # The targets read the library's own tables (its src folder), as its tests do.
      target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/${folder}/src)
      add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${dir}/corpus/${name}
        ${dir}/regressions/${name})
    endif()
    if(NUK_FUZZ)
      add_executable(${name}_fuzz ${src})
      target_link_libraries(${name}_fuzz PRIVATE ${alias}_internal nuk::internal)
      target_include_directories(${name}_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/${folder}/src)
      target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY NUK_FUZZ_TARGETS "${name}_fuzz|${dir}/corpus/${name}")
      # `cmake --build <dir> --target nuk_fuzz` builds the fuzz targets alone.
      if(NOT TARGET nuk_fuzz)
        add_custom_target(nuk_fuzz)
      endif()
      add_dependencies(nuk_fuzz ${name}_fuzz)
    endif()
  endforeach()
endfunction()

# Lists the libFuzzer executables and their seed corpora for the bounded CI run.
function(nuk_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY NUK_FUZZ_TARGETS)
  set(text "")
  foreach(t IN LISTS targets)
    string(REPLACE "|" " " line "${t}")
    string(APPEND text "${line}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${text}")
endfunction()
