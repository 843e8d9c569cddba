# Prints the segment budget of a linked DOS program (cmake -P, with NM, ELF
# and EXE set).  The linker script has already refused a program that does
# not fit; this shows how close it is.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the symbols of ${ELF}")
endif()

foreach(name __code_end __data_end __bss_start __bss_end __stack_top __stack_size)
  string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${name} missing from ${ELF}")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()

math(EXPR data_bytes "${__data_end} - 0x10")
math(EXPR bss_bytes "${__bss_end} - ${__bss_start}")
math(EXPR data_bss "${__bss_end} - 0x10")
math(EXPR stack_room "${__stack_top} - ${__bss_end}")
math(EXPR code_free "65536 - ${__code_end}")
file(SIZE ${EXE} exe_size)
get_filename_component(exe_name ${EXE} NAME)

message("${exe_name}: ${exe_size} bytes; code ${__code_end} of 65536 bytes (${code_free} free); "
  "data+bss ${data_bss} bytes (data ${data_bytes}, bss ${bss_bytes}); "
  "stack ${stack_room} bytes (at least ${__stack_size} required)")
