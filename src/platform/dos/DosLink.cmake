# Links the DOS programs: ZANTOR.EXE from every core and platform object,
# and small test programs (tests/dos/progs) from a test main, the start-up
# and platform objects and whatever core objects the test main pulls in.
# Included by cmake/DosTarget.cmake, which compiles the objects.
find_program(DOS_NM NAMES llvm-nm-14 llvm-nm)

if(NOT DOS_LLD OR NOT DOS_OBJCOPY OR NOT DOS_NM)
  message(STATUS "DOS target: objects only (ZANTOR.EXE needs ld.lld, llvm-objcopy and llvm-nm)")
  return()
endif()

set(DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/exe.ld)
set(DOS_SIZE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DosSize.cmake)
set(DOS_OUT_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_ENTRY_OBJECT ${DOS_OBJ_DIR}/platform_dos_entry.o)
# Start-up and platform objects without ZANTOR.EXE's own entry.
set(DOS_RUNTIME_OBJECTS ${DOS_PLATFORM_OBJECTS})
list(REMOVE_ITEM DOS_RUNTIME_OBJECTS ${DOS_ENTRY_OBJECT})

# dos_link(<output .EXE> <objects always linked> LAZY <objects linked on demand>)
function(dos_link exe)
  cmake_parse_arguments(L "" "" "OBJECTS;LAZY" ${ARGN})
  get_filename_component(stem ${exe} NAME_WE)
  get_filename_component(dir ${exe} DIRECTORY)
  set(elf ${dir}/${stem}.elf)
  set(lazy)
  if(L_LAZY)
    set(lazy --start-lib ${L_LAZY} --end-lib)
  endif()
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${DOS_LLD} -m elf_i386 -T ${DOS_LINKER_SCRIPT} --no-check-sections --gc-sections
      -Map=${dir}/${stem}.map -o ${elf} ${L_OBJECTS} ${lazy}
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${exe}
    COMMAND ${CMAKE_COMMAND} -DNM=${DOS_NM} -DELF=${elf} -DEXE=${exe} -P ${DOS_SIZE_SCRIPT}
    DEPENDS ${L_OBJECTS} ${L_LAZY} ${DOS_LINKER_SCRIPT} ${DOS_SIZE_SCRIPT}
    COMMENT "DOS: linking ${stem}.EXE"
    VERBATIM)
endfunction()

dos_link(${DOS_OUT_DIR}/ZANTOR.EXE OBJECTS ${DOS_CORE_OBJECTS} ${DOS_PLATFORM_OBJECTS})
add_custom_target(zantor_exe ALL DEPENDS ${DOS_OUT_DIR}/ZANTOR.EXE)
set(ZANTOR_DOS_EXE ${DOS_OUT_DIR}/ZANTOR.EXE)

# zantor_dos_program(<NAME> <source.cpp>): builds ${DOS_OUT_DIR}/progs/NAME.EXE
# from a test main that defines __dos_main (see platform/dos/dos_start.h).
# Its target is dos_prog_<NAME>; the path is left in DOS_PROG_<NAME>.
function(zantor_dos_program name src)
  set(obj ${DOS_OBJ_DIR}/prog_${name}.o)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJ_DIR}
    COMMAND ${DOS_CLANG} ${DOS_CXXFLAGS} -MD -MF ${obj}.d -c ${src} -o ${obj}
    DEPFILE ${obj}.d
    DEPENDS ${src}
    COMMENT "DOS: test program ${name}"
    VERBATIM)
  set(exe ${DOS_OUT_DIR}/progs/${name}.EXE)
  dos_link(${exe} OBJECTS ${obj} ${DOS_RUNTIME_OBJECTS} LAZY ${DOS_CORE_OBJECTS})
  add_custom_target(dos_prog_${name} ALL DEPENDS ${exe})
  add_dependencies(dos_prog_${name} dos_objects)
  set(DOS_PROG_${name} ${exe} PARENT_SCOPE)
endfunction()
