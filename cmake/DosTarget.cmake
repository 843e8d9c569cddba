# The DOS target: the same core sources compiled by clang for 16-bit real
# mode.  Every core file is compiled on every build, so nothing host-only
# can creep into the player.
find_program(DOS_CLANG NAMES clang++-14 clang++)
find_program(DOS_LLD NAMES ld.lld-14 ld.lld)
find_program(DOS_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy)

if(NOT ZANTOR_DOS OR NOT DOS_CLANG)
  message(STATUS "DOS target: off (needs clang)")
  return()
endif()

set(DOS_CXXFLAGS -m16 -march=i386 -fno-pic -fno-pie -ffreestanding -nostdlib -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics -mno-x87 -fwrapv
  -Oz -std=c++17 -Wall -Werror=global-constructors -Werror=exit-time-destructors -Wframe-larger-than=512
  -ffunction-sections -fdata-sections -fstack-usage
  -Wno-unused-parameter -DZANTOR_DOS_TARGET -I${CMAKE_SOURCE_DIR}/src)

include(${CMAKE_CURRENT_LIST_DIR}/Sources.cmake)
set(DOS_CORE_SOURCES ${ZANTOR_CORE_SOURCES})
file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/dos/*.cpp)

set(DOS_OBJ_DIR ${CMAKE_BINARY_DIR}/dos/obj)
set(DOS_CORE_OBJECTS)
set(DOS_PLATFORM_OBJECTS)
foreach(src ${DOS_CORE_SOURCES} ${DOS_PLATFORM_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${src})
  string(REPLACE "/" "_" objname ${rel})
  string(REPLACE ".cpp" ".o" objname ${objname})
  set(obj ${DOS_OBJ_DIR}/${objname})
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJ_DIR}
    COMMAND ${DOS_CLANG} ${DOS_CXXFLAGS} -MD -MF ${obj}.d -c ${src} -o ${obj}
    DEPFILE ${obj}.d
    DEPENDS ${src}
    COMMENT "DOS: ${rel}"
    VERBATIM)
  if(src IN_LIST DOS_PLATFORM_SOURCES)
    list(APPEND DOS_PLATFORM_OBJECTS ${obj})
  else()
    list(APPEND DOS_CORE_OBJECTS ${obj})
  endif()
endforeach()
add_custom_target(dos_objects ALL DEPENDS ${DOS_CORE_OBJECTS} ${DOS_PLATFORM_OBJECTS})

# The link of ZANTOR.EXE (and the DOS test tools) lives beside the startup stub.
include(${CMAKE_SOURCE_DIR}/src/platform/dos/DosLink.cmake)
