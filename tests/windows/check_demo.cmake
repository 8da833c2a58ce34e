# Runs the demo alone in a folder of its own, with no capture library beside
# it and no input: one line, "Unable to load <its folder>\Scrivel_x64.dll"
# ended by CR LF, and exit code 0.
get_filename_component(name ${DEMO} NAME)
set(folder ${CMAKE_CURRENT_BINARY_DIR}/demo_alone)
file(REMOVE_RECURSE ${folder})
file(COPY ${DEMO} DESTINATION ${folder})
set(DEMO ${folder}/${name})
set(output ${CMAKE_CURRENT_BINARY_DIR}/demo_output.txt)
execute_process(COMMAND ${EMULATOR} ${DEMO} INPUT_FILE /dev/null OUTPUT_FILE ${output} RESULT_VARIABLE code
                TIMEOUT 120)
# Read as bytes: the line's CR LF is part of what is checked.
file(READ ${output} out HEX)
file(REMOVE ${output})
file(REMOVE_RECURSE ${folder})
string(REPLACE "/" "\\" folder "${folder}")
string(HEX "Unable to load Z:${folder}\\Scrivel_x64.dll\r\n" expected)
if(NOT code STREQUAL "0" OR NOT out STREQUAL expected)
  message(FATAL_ERROR "exit code ${code}, output (hex) ${out}, expected ${expected}")
endif()
