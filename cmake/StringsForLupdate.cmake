# Writes, for lupdate, one QT_TRANSLATE_NOOP3 line per entry of the string tables: the entry's
# text as the source text and its identifier as the disambiguation, so one English text can
# carry two translations where its uses differ. lupdate cannot expand the tables' own macro.
#
#   cmake -DOUT=file.cpp -DTABLES="a.inc;b.inc" -P StringsForLupdate.cmake
if(NOT OUT OR NOT TABLES)
  message(FATAL_ERROR "StringsForLupdate.cmake needs OUT and TABLES")
endif()
set(lines "// Made from the string tables for lupdate; not compiled.\n")
foreach(table IN LISTS TABLES)
  # Read whole and split by lines here: a list would split texts at their ';' and '['.
  file(READ "${table}" content)
  string(REPLACE ";" "@SEMICOLON@" content "${content}")
  string(REPLACE "[" "@OPEN@" content "${content}")
  string(REPLACE "]" "@CLOSE@" content "${content}")
  string(REPLACE "\n" ";" entries "${content}")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^VQ_STR\\(")
      continue()
    endif()
    string(REPLACE "@SEMICOLON@" ";" entry "${entry}")
    string(REPLACE "@OPEN@" "[" entry "${entry}")
    string(REPLACE "@CLOSE@" "]" entry "${entry}")
    if(NOT entry MATCHES "^VQ_STR\\(([A-Za-z0-9_]+), *(\".*\")\\)[ \t]*$")
      message(FATAL_ERROR "${table}: an entry lupdate cannot read: ${entry}")
    endif()
    string(APPEND lines "QT_TRANSLATE_NOOP3(\"Strings\", ${CMAKE_MATCH_2}, \"${CMAKE_MATCH_1}\");\n")
  endforeach()
endforeach()
# Written only when it changed: lupdate and the build stay quiet otherwise.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL lines)
  file(WRITE "${OUT}" "${lines}")
endif()
