# Writes kestrin.1 from the tool's own help texts: help2man for the tool, and
# a section with every subcommand's --help in full.
# The sections help2man cannot read from them (exit status, examples, see
# also) come from SECTIONS.
#   cmake -DTOOL=... -DHELP2MAN=... -DSECTIONS=... -DOUTPUT=... -P man_page.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE top RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()

# The subcommands are the indented first words after "Subcommands:".
string(REGEX REPLACE ".*\nSubcommands:\n" "" listing "${top}")
string(REGEX REPLACE "\n\n.*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(include "[SUBCOMMANDS]\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^  ([a-z0-9]+)" word "${line}")
  if(NOT word)
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${TOOL} ${name} --help failed")
  endif()
  # roff: a backslash is written twice, a line may not start with a dot.
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REPLACE "\n." "\n\\&." help "${help}")
  string(APPEND include ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
file(READ ${SECTIONS} sections)
file(WRITE ${OUTPUT}.include "${include}\n${sections}")

execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section 1
                        --name "WebP images and animations from the shell"
                        --include ${OUTPUT}.include --output ${OUTPUT} ${TOOL}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed")
endif()
