# Checks that every transcript of one example program in README.md is what
# the program prints: a block indented by four spaces whose first line is
# "$ build/examples/<NAME> <arguments>" and whose other lines are the
# program's standard output, whole.  The program runs in WORK with the
# arguments as written (a listing named "examples/..." is read from the
# source tree, an output file lands in WORK), without HVEX_CAM_USE_OLD_BOOLEAN
# and STEND_CHECKING in its environment, as a plain run from the top of the
# source tree would; it must exit with 0 and write nothing to standard error.
# README.md must hold at least one transcript of the program.
#
#   cmake -DSOURCE_DIR=<source> -DNAME=<program name> -DPROGRAM=<exe> -DWORK=<scratch dir>
#         [-DEMULATOR=<cmd>] -P readme_transcripts.cmake
file(READ "${SOURCE_DIR}/README.md" rest)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
unset(ENV{HVEX_CAM_USE_OLD_BOOLEAN})
unset(ENV{STEND_CHECKING})

set(prompt "\n    $ ")
string(LENGTH "${prompt}" prompt_length)
set(count 0)
set(problems "")
string(FIND "${rest}" "${prompt}" at)
while(at GREATER -1)
  math(EXPR at "${at} + ${prompt_length}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "\n" end)
  string(SUBSTRING "${rest}" 0 ${end} command)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" ${end} -1 rest)
  # The lines that follow at the block's indentation are the output.
  set(expected "")
  while(rest MATCHES "^    ([^\n]*\n)")
    string(APPEND expected "${CMAKE_MATCH_1}")
    string(LENGTH "${CMAKE_MATCH_0}" length)
    string(SUBSTRING "${rest}" ${length} -1 rest)
  endwhile()
  separate_arguments(args UNIX_COMMAND "${command}")
  list(POP_FRONT args program)
  if(program STREQUAL "build/examples/${NAME}")
    math(EXPR count "${count} + 1")
    list(TRANSFORM args REPLACE "^examples/" "${SOURCE_DIR}/examples/")
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${args} WORKING_DIRECTORY "${WORK}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status STREQUAL "0" OR NOT err STREQUAL "" OR NOT out STREQUAL expected)
      string(APPEND problems "$ ${command}\nexit status ${status}\n--- README.md shows:\n${expected}"
                             "--- the program printed:\n${out}--- on standard error:\n${err}\n")
    endif()
  endif()
  string(FIND "${rest}" "${prompt}" at)
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "README.md holds no transcript of build/examples/${NAME}")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE "${WORK}")
