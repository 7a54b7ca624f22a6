# Compiler and linker settings that every target shares.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The term arena is the first gigabyte of the address space. Only a position-independent program
# keeps its own image and its malloc heap out of there.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra -fvisibility=hidden)
# The collector reads and writes heap records as plain words, also before and after their lifetime.
add_compile_options(-fno-strict-aliasing $<$<CXX_COMPILER_ID:GNU>:-fno-lifetime-dse>)
if(QX_WERROR)
  add_compile_options(-Werror)
endif()

if(QX_SANITIZE)
  add_compile_options(-fsanitize=${QX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QX_SANITIZE})
endif()
if(QX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Both only shorten the edit-build-test round, so they are used where they happen to be installed.
find_program(QX_CCACHE ccache)
if(QX_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QX_CCACHE})
endif()
find_program(QX_MOLD mold)
if(QX_MOLD AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_link_options(-fuse-ld=mold)
endif()

find_package(Threads REQUIRED)
