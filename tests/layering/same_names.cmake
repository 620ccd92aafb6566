# Lists the file-local names of the library sources under FOLDERS (below
# SOURCE_DIR) and fails on every name that three or more files define, unless
# ALLOWED lists it.  A helper copied into a third file is a rule written three
# times; it belongs in the header of the folder that owns what it reads, or, if
# the copies mean different things, under names that say how they differ.
#
# File-local names, read at namespace scope (outside every function, class and
# initializer body):
#  - a function defined or declared in an anonymous namespace, or declared
#    `static`, in a source or a header (member functions are the class's);
#  - a constant named k<Upper>... in a source: in an anonymous namespace,
#    `static`, or `const`/`constexpr` at file scope.
# The sources are laid out as clang-format writes them: a declaration at
# namespace scope starts in the first column, a body's lines are indented.  The
# reading strips comments, string and character literals and preprocessor
# lines, then follows every brace, so that a declaration counts only where no
# function, class or initializer is open; a namespace's brace is the one after
# a line that reads `namespace [name]` (or `extern "C"`).
#
# ALLOWED has one line per name that may repeat:
#   <name> | <reason>
# Lines starting with # are comments.  A listed name that no longer reaches
# three files is reported, so that the list can be shortened.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/allow_list.cmake)

set(keywords if while for switch return sizeof alignof alignas decltype noexcept static_assert
             void bool char int long short unsigned signed float double auto const constexpr)

# Appends "<name>|<file>" to `found` for every file-local name of `file`.
function(read_file_local_names file)
  file(READ ${SOURCE_DIR}/${file} text)
  string(PREPEND text "\n")
  # Comments and literals first, in one pass so that each is read from its
  # first character: a quote inside a comment or a // inside a string is text.
  string(REGEX REPLACE "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/|\"([^\"\\\\\n]|\\\\.)*\"|'([^'\\\\\n]|\\\\.)*'" " "
         text "${text}")
  string(REGEX REPLACE "\n[ \t]*#([^\n]*\\\\\n)*[^\n]*" "\n" text "${text}")
  # Characters that CMake lists read as separators, brackets or escapes.
  string(REPLACE ";" "@" text "${text}")
  string(REPLACE "\\" " " text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  # The braces and the lines that start in the first column, in order.
  string(REGEX MATCHALL "[{}]|\n[^ \t\n{}][^\n{}]*" tokens "${text}")

  get_filename_component(extension ${file} EXT)
  set(namespaces "")  # one letter per open namespace: a(nonymous) or n(amed)
  set(bodies 0)       # open braces that are not a namespace's
  set(previous "")
  set(prefix "")      # a first-column line that a declaration continues
  set(names "")
  foreach(token ${tokens})
    if(token STREQUAL "{")
      if(bodies EQUAL 0 AND previous MATCHES "^\n(inline +)?namespace *$")
        string(APPEND namespaces "a")
      elseif(bodies EQUAL 0 AND previous MATCHES "^\n((inline +)?namespace +[A-Za-z_][A-Za-z0-9_:]*|extern) *$")
        string(APPEND namespaces "n")
      else()
        math(EXPR bodies "${bodies} + 1")
      endif()
      set(prefix "")
    elseif(token STREQUAL "}")
      if(bodies GREATER 0)
        math(EXPR bodies "${bodies} - 1")
      elseif(namespaces STREQUAL "")
        message(FATAL_ERROR "${file}: a closing brace with nothing open: the reading of the file is wrong")
      else()
        string(REGEX REPLACE ".$" "" namespaces "${namespaces}")
      endif()
      set(prefix "")
    elseif(bodies EQUAL 0)
      string(SUBSTRING "${token}" 1 -1 line)
      set(line "${prefix} ${line}")
      set(anonymous FALSE)
      if(namespaces MATCHES "a")
        set(anonymous TRUE)
      endif()
      set(is_static FALSE)
      if(line MATCHES "(^|[ >])static[ \t]")
        set(is_static TRUE)
      endif()
      # The declarators of a constant: initializers left off, so that only
      # the names being declared remain.
      set(constants "")
      if(extension STREQUAL ".cpp" AND NOT line MATCHES "(^|[ >])(extern|using|typedef|return)[ \t]"
         AND (anonymous OR is_static OR line MATCHES "(^|[ >])(const|constexpr)[ \t]"))
        string(REGEX REPLACE "=[^,]*" "" declarators "${line}")
        string(REGEX REPLACE "\\(.*" "" declarators "${declarators}")
        string(REGEX MATCHALL "[ ,*&]k[A-Z][A-Za-z0-9_]* *([<{,@(]|$)" constants "${declarators}")
      endif()
      if(constants)
        foreach(constant ${constants})
          string(REGEX MATCH "k[A-Z][A-Za-z0-9_]*" name "${constant}")
          list(APPEND names "${name}")
        endforeach()
        set(prefix "")
      elseif(line MATCHES "^[^=(@]*\\(")
        # A function: the name just before the first parenthesis, unless a
        # class qualifies it.
        string(REGEX MATCH "^[^(]*" head "${line}")
        set(name "")
        if(NOT (anonymous OR is_static) OR line MATCHES "(^|[ >])(using|typedef)[ \t]")
        elseif(head MATCHES "(^|[^A-Za-z0-9_:~])(operator *[-+*/%^&|~!=<>]+) *$")
          string(REPLACE " " "" name "${CMAKE_MATCH_2}")
        elseif(head MATCHES "(^|[^A-Za-z0-9_:~])([A-Za-z_][A-Za-z0-9_]*) *$")
          set(name "${CMAKE_MATCH_2}")
        endif()
        if(NOT name STREQUAL "" AND NOT name IN_LIST keywords)
          list(APPEND names "${name}")
        endif()
        set(prefix "")
      elseif(line MATCHES "[@}=(]")
        set(prefix "")
      else()
        # A return type or template head on a line of its own.
        set(prefix "${line}")
      endif()
    endif()
    set(previous "${token}")
  endforeach()
  if(NOT bodies EQUAL 0 OR NOT namespaces STREQUAL "")
    message(FATAL_ERROR "${file}: braces left open at the end: the reading of the file is wrong")
  endif()
  list(REMOVE_DUPLICATES names)
  set(entries "${found}")
  foreach(name ${names})
    list(APPEND entries "${name}|${file}")
  endforeach()
  set(found "${entries}" PARENT_SCOPE)
endfunction()

set(found "")
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(SORT sources)
  foreach(source ${sources})
    read_file_local_names(${source})
  endforeach()
endforeach()

# The files of each name, for the names of three or more files.
list(SORT found)
set(repeated "")
set(repeated_files "")
set(current "")
set(files "")
foreach(entry ${found} "|")
  string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${entry}")
  if(NOT CMAKE_MATCH_1 STREQUAL current)
    list(LENGTH files count)
    if(count GREATER_EQUAL 3)
      list(JOIN files ", " text)
      list(APPEND repeated "${current}")
      list(APPEND repeated_files "${text}")
    endif()
    set(current "${CMAKE_MATCH_1}")
    set(files "")
  endif()
  list(APPEND files "${CMAKE_MATCH_2}")
endforeach()

read_allow_list(${ALLOWED} 1 allowed)

set(faults "")
set(i 0)
foreach(name ${repeated})
  list(GET repeated_files ${i} files)
  math(EXPR i "${i} + 1")
  if(name IN_LIST allowed)
    message(STATUS "allowed: ${name} (${files})")
  else()
    list(APPEND faults "${name}: ${files}")
  endif()
endforeach()
note_unused_entries("${allowed}" "${repeated}"
                    "is listed in ${ALLOWED} but defined in fewer than three files: take it off the list")
fail_on_faults("${faults}" "file-local names defined in three or more files that ${ALLOWED} does not list")
