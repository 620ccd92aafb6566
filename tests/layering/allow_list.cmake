# The allow-lists of the layering checks: reading one, noting its entries that
# nothing used (so that the list can be shortened), and failing with the
# faults found.  Include after the policies are set (IN_LIST).

# Reads the allow-list `file`: one entry a line, `count` fields and then the
# reason, "<field> | ... | <reason>", fields without spaces; lines starting
# with # and empty lines are passed over, and any other line fails.  `out`
# gets the entries, each its fields joined by ":".
function(read_allow_list file count out)
  set(pattern "^([^ #|][^ |]*)")
  set(more "")
  if(count GREATER 1)
    foreach(i RANGE 2 ${count})
      string(APPEND pattern " \\| ([^ |]+)")
      list(APPEND more ${i})
    endforeach()
  endif()
  string(APPEND pattern " \\| .")
  file(STRINGS ${file} lines)
  set(entries "")
  foreach(line ${lines})
    if(line MATCHES "${pattern}")
      set(entry "${CMAKE_MATCH_1}")
      foreach(i ${more})
        string(APPEND entry ":${CMAKE_MATCH_${i}}")
      endforeach()
      list(APPEND entries "${entry}")
    elseif(NOT line MATCHES "^(#|$)")
      message(FATAL_ERROR "${file}: unreadable line (${count} field(s), then | and the reason): ${line}")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# Notes "<entry> <why>" for each of `entries` that `used` does not hold.
function(note_unused_entries entries used why)
  foreach(entry ${entries})
    if(NOT entry IN_LIST used)
      message(STATUS "${entry} ${why}")
    endif()
  endforeach()
endfunction()

# Fails with the heading and then the faults, one a line, when there are any.
function(fail_on_faults faults heading)
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${heading}:\n  ${text}")
  endif()
endfunction()
