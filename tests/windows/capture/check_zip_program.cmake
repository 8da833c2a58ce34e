# Unpacks the Windows zip into a folder of its own and runs one of its
# programs there with no input, as a user would from the archive:
# PROGRAM=demo: the demo binds the capture library beside it, prints its
#   settings, the recorder's -7 (Wine cannot start a capture), a file size of
#   0 and "Done", all ended by CR LF, writes no recording and exits with 0;
# PROGRAM=smoke: capture_smoke.exe says graphics capture is not supported and
#   exits with 2.
set(folder ${CMAKE_CURRENT_BINARY_DIR}/zip_${PROGRAM})
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${folder} RESULT_VARIABLE unpacked)
if(NOT unpacked STREQUAL "0")
  message(FATAL_ERROR "could not unpack ${ZIP}")
endif()
file(GLOB unpacked_root LIST_DIRECTORIES true ${folder}/Kestrin-*-win64)
# Compared as bytes (CMake drops the CR of CR LF when it reads text): the
# expected text in hex, with a pattern where the text varies.
if(PROGRAM STREQUAL "demo")
  set(executable kestrin_demo.exe)
  set(expected_code 0)
  string(HEX "Target fps: 30\r\nRecording time: 30 seconds\r\nRecording screen dim: " head)
  string(HEX "\r\n\r\nStarting fullscreen capturing in 3 seconds...\r\nReturn: -7\r\nFile size: 0 bytes\r\n\r\nDone\r\n"
         tail)
  set(number "3[1-9](3[0-9])*")
  string(HEX " x " by)
  set(expected "^${head}${number}${by}${number}${tail}$")
else()
  set(executable capture_smoke.exe)
  set(expected_code 2)
  string(HEX "Graphics capture is not supported on this system (" head)
  string(HEX ")\r\n" tail)
  set(expected "^${head}([0-9a-f][0-9a-f])+${tail}$")
endif()
set(output ${folder}/output.txt)
execute_process(COMMAND ${EMULATOR} ${unpacked_root}/${executable} INPUT_FILE /dev/null OUTPUT_FILE ${output}
                RESULT_VARIABLE code TIMEOUT 120 WORKING_DIRECTORY ${unpacked_root})
file(READ ${output} out HEX)
file(READ ${output} text)
file(GLOB recordings ${unpacked_root}/Captured_*.webp)
file(REMOVE_RECURSE ${folder})
if(NOT code STREQUAL "${expected_code}" OR NOT out MATCHES "${expected}")
  message(FATAL_ERROR "${executable}: exit code ${code} (expected ${expected_code}), output:\n${text}")
endif()
if(recordings)
  message(FATAL_ERROR "${executable} wrote ${recordings}")
endif()
