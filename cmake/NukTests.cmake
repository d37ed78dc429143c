# SPDX-License-Identifier: LGPL-2.1-or-later
# nuk_gtest(<target>): the tests of a GoogleTest executable for CTest. One test a process
# (the default, listed from the executable when ctest starts), or with
# NUK_TEST_WHOLE_EXECUTABLES=ON (the default of a cross build, where every process starts an
# emulator) the executable in four shards, each running its share of the tests in one process.
function(nuk_gtest target)
  if(NUK_TEST_WHOLE_EXECUTABLES)
    foreach(shard RANGE 3)
      add_test(NAME ${target}/shard${shard} COMMAND ${target})
      set_tests_properties(${target}/shard${shard} PROPERTIES
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 1500
        ENVIRONMENT "GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# nuk_add_library_tests(<folder> <alias>)
# Every tests/*_test.cpp of a library goes into one GoogleTest executable; tests/*.c are
# compiled as C (they prove the public headers are C) and run as plain tests. The C++ tests
# reach internals, so they link <alias>_internal; the C tests link the library as installed
# (the shared one in a shared build, which proves the C API is exported).
function(nuk_add_library_tests folder alias)
  set(dir ${PROJECT_SOURCE_DIR}/${folder}/tests)
  file(GLOB cxx_tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(cxx_tests)
    add_executable(${folder}_tests ${cxx_tests})
    target_link_libraries(${folder}_tests PRIVATE ${alias}_internal nuk::internal nuk::testutil
      GTest::gtest_main)
    target_include_directories(${folder}_tests PRIVATE ${PROJECT_SOURCE_DIR}/${folder}/src)
    nuk_gtest(${folder}_tests)
  endif()
  file(GLOB c_tests CONFIGURE_DEPENDS ${dir}/*.c)
  foreach(src IN LISTS c_tests)
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${folder}_${stem} ${src})
    target_link_libraries(${folder}_${stem} PRIVATE ${alias})
    target_compile_options(${folder}_${stem} PRIVATE -Wall -Wextra -Werror -pedantic)
    add_test(NAME ${folder}.${stem} COMMAND ${folder}_${stem})
  endforeach()
endfunction()
