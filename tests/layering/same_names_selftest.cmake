# Runs the same-name check (CHECK) on the fixture sources under FIXTURE with
# allow-lists written into WORK_DIR, and fails unless each run ends as the
# table below says: the names it reports and whether it passes.  A reading
# that misses a file-local definition, or takes a comment, a literal, a
# member or an external function for one, changes what the runs report.
#
# The fixture's first/one.cpp, second/two.cpp and second/deeper/three.cpp each
# define clamp_to, kSlack and c_hook file-locally, in different forms (an
# anonymous namespace, static, const or constexpr at file scope, static and
# the return type on the lines before the name, a second declarator, extern
# "C").  Beside them, in all three: in_line_comment and in_block_comment in
# comments, `name` in a macro continued over a line, Box::grow defined out of
# its class, shared_rule with external linkage, and literals with unmatched
# braces; half is file-local in two of them only.
cmake_policy(SET CMP0007 NEW)

set(files "first/one.cpp, second/deeper/three.cpp, second/two.cpp")

# Each case: the allow-list, whether the check passes, and the names it
# reports with their files ("<name>: <files>").
set(cases nothing_allowed all_allowed one_not_allowed reason_missing)

set(nothing_allowed_list "# nothing allowed\n")
set(nothing_allowed_passes FALSE)
set(nothing_allowed_reports "c_hook: ${files}" "clamp_to: ${files}" "kSlack: ${files}")

set(all_allowed_list "c_hook | a reason\nclamp_to | a reason\nkSlack | a reason\n")
set(all_allowed_passes TRUE)
set(all_allowed_reports "")

set(one_not_allowed_list "c_hook | a reason\nclamp_to | a reason\n")
set(one_not_allowed_passes FALSE)
set(one_not_allowed_reports "kSlack: ${files}")

# A name listed without its reason is refused, whatever it would allow.
set(reason_missing_list "c_hook | a reason\nclamp_to\nkSlack | a reason\n")
set(reason_missing_passes FALSE)
set(reason_missing_reports "")
set(reason_missing_error "unreadable line")

set(faults "")
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(case ${cases})
  file(WRITE ${WORK_DIR}/${case}.txt "${${case}_list}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} "-DFOLDERS=first;second"
                          -DALLOWED=${WORK_DIR}/${case}.txt -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(passes FALSE)
  if(status EQUAL 0)
    set(passes TRUE)
  endif()
  string(REGEX MATCHALL "\n    [^\n]+" lines "${err}")
  set(reports "")
  foreach(line ${lines})
    string(REGEX REPLACE "^\n    " "" line "${line}")
    list(APPEND reports "${line}")
  endforeach()
  set(expected "${${case}_reports}")
  if(NOT passes STREQUAL ${case}_passes OR NOT reports STREQUAL expected)
    list(JOIN expected "\n      " expected_text)
    list(JOIN reports "\n      " reports_text)
    list(APPEND faults "${case}: expected passes=${${case}_passes} with\n      ${expected_text}\n    got passes=${passes} with\n      ${reports_text}\n    output:\n${out}${err}")
  elseif(DEFINED ${case}_error AND NOT err MATCHES "${${case}_error}")
    list(APPEND faults "${case}: the error does not say \"${${case}_error}\":\n${err}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the same-name check reads its fixture wrongly:\n  ${text}")
endif()
