# One library per source folder: every .cpp of the folder, less the files named
# in EXCLUDE (which build as small targets of their own).
function(kestrava_library name)
  cmake_parse_arguments(K "" "INCLUDE_ROOT" "EXCLUDE;PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS K_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${K_INCLUDE_ROOT})
    target_link_libraries(${name} PUBLIC ${K_PUBLIC} PRIVATE ${K_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${K_INCLUDE_ROOT})
    target_link_libraries(${name} INTERFACE ${K_PUBLIC})
  endif()
endfunction()

# One GoogleTest program per test folder: every *Test.cpp in it.
function(kestrava_tests name)
  cmake_parse_arguments(K "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${K_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KESTRAVA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KESTRAVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# One Google Benchmark program per bench/*.cpp.
function(kestrava_benchmark name source)
  cmake_parse_arguments(K "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${K_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Every *.cpp of the calling bench folder becomes one benchmark program.
function(kestrava_benchmarks)
  cmake_parse_arguments(K "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    kestrava_benchmark(bench_${stem} ${src} LIBS ${K_LIBS})
  endforeach()
endfunction()

# Adds every immediate sub-folder (recursively through nested folders) that has a CMakeLists.txt.
function(kestrava_add_subfolders)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()
