# The few kinds of target that the project has. Each takes its sources from the calling folder
# unless it is given SOURCES, and links what it is given as LINKS.

# The build keeps a complete installation here, so that tests run the programs as a user would.
set(QX_HOME ${PROJECT_BINARY_DIR}/home)
set(QX_PLATFORM_NAME win32-i486)
set(QX_PLATFORM_DIR platform/${QX_PLATFORM_NAME})

macro(_qx_parse_target)
  cmake_parse_arguments(ARG "" "INTO;AS" "SOURCES;LINKS;NEEDS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS *.cpp)
  endif()
endmacro()

# qx_add_library(name [SOURCES ...] [LINKS ...])
function(qx_add_library name)
  _qx_parse_target(${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  # Static libraries end up in programs only, where this saves an indirection for every global.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
endfunction()

# qx_add_program(name INTO folder [AS file-name] [SOURCES ...] [LINKS ...]): an installed program.
function(qx_add_program name)
  _qx_parse_target(${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QX_HOME}/${ARG_INTO})
  if(ARG_AS)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_AS})
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${ARG_INTO})
  add_dependencies(home ${name})
endfunction()

# qx_add_native_module(name [INTO folder] [SOURCES ...] [LINKS ...]): name.so, for the emulator to load.
# With INTO it is installed.
function(qx_add_native_module name)
  _qx_parse_target(${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qx_module_headers ${ARG_LINKS})
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic)
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(ARG_INTO)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QX_HOME}/${ARG_INTO})
    install(TARGETS ${name} LIBRARY DESTINATION ${ARG_INTO})
    add_dependencies(home ${name})
  endif()
endfunction()

# qx_install_files(folder file...): source files that the installation holds as they are.
function(qx_install_files folder)
  foreach(file IN LISTS ARGN)
    cmake_path(GET file FILENAME name)
    configure_file(${file} ${QX_HOME}/${folder}/${name} COPYONLY)
  endforeach()
  install(FILES ${ARGN} DESTINATION ${folder})
endfunction()

# Everything that the installation holds.
add_custom_target(home)

function(_qx_add_tool name)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE QX_HOME="${QX_HOME}" QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_NEEDS)
    add_dependencies(${name} ${ARG_NEEDS})
  endif()
endfunction()

# qx_add_tests(area [SOURCES ...] [LINKS ...] [NEEDS programs...]): the executable area_tests. CTest
# runs each of its cases in a process of its own, named area.Suite.Case.
function(qx_add_tests area)
  _qx_parse_target(${ARGN})
  _qx_add_tool(${area}_tests GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${area}_tests TEST_PREFIX ${area}. NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# qx_add_benchmark(name SOURCES ... [LINKS ...] [NEEDS programs...]): the micro-benchmark name_bench.
function(qx_add_benchmark name)
  _qx_parse_target(${ARGN})
  _qx_add_tool(${name}_bench benchmark::benchmark_main)
endfunction()

# qx_add_fuzzer(name SOURCES ... [LINKS ...]): the fuzz target name_fuzzer. Without libFuzzer it is a
# test that replays the files of the folder seeds/ beside its source.
function(qx_add_fuzzer name)
  _qx_parse_target(${ARGN})
  if(QX_FUZZ)
    _qx_add_tool(${name}_fuzzer -fsanitize=fuzzer)
  else()
    _qx_add_tool(${name}_fuzzer qx_fuzz_replay)
    add_test(NAME fuzz.${name} COMMAND ${name}_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
  endif()
endfunction()

# Enters every folder below this one that has a CMakeLists.txt and no such folder above it.
function(qx_add_subdirectories)
  set(base ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 0)
    set(base ${ARGV0})
  endif()
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${base}/*)
  foreach(entry IN LISTS entries)
    if(EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    elseif(IS_DIRECTORY ${entry})
      qx_add_subdirectories(${entry})
    endif()
  endforeach()
endfunction()
