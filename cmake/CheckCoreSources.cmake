# cmake -DLIST=file -P CheckCoreSources.cmake
# Scans the sources named in LIST (one path a line, written by
# tivra_check_core_sources at configure time) for what a QtCore module may not do:
# show a message box or name a widget. A QtCore module returns an Outcome and the
# form shows it; a field is named by its column or the service's field name, never
# by the control that shows it. Prints every breach and fails when there is one.

if(NOT LIST OR NOT EXISTS "${LIST}")
  message(FATAL_ERROR "CheckCoreSources: no list of sources (LIST=${LIST})")
endif()

# A message-box call, or a string literal that starts with a control's prefix
# followed by an upper-case letter ("dbeName", "btnPost").
set(box_call "(Msg(Warning|Error|Confirm|Information)|ShowMessageBox)[ \t]*\\(")
set(widget_name "\"(btn|edt|dbe|dbc|dbg|cb|rg|lbl|pn)[A-Z][A-Za-z0-9_]*\"")

file(STRINGS "${LIST}" sources)
set(count 0)
foreach(source IN LISTS sources)
  if(NOT EXISTS "${source}")
    message("${source}: listed but missing")
    math(EXPR count "${count} + 1")
    continue()
  endif()
  file(READ "${source}" content)
  string(REGEX MATCHALL "${box_call}|${widget_name}" found "${content}")
  # Each match's line: the newlines before it, walking on from the last match.
  set(rest "${content}")
  set(line 1)
  foreach(match IN LISTS found)
    string(FIND "${rest}" "${match}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines skipped)
    math(EXPR line "${line} + ${skipped}")
    string(LENGTH "${match}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    if(match MATCHES "^\"")
      message("${source}:${line}: a QtCore module names a widget: ${match}")
    else()
      message("${source}:${line}: a QtCore module shows a box: ${match}")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "found ${count} breaches in the QtCore modules")
endif()
message("no breach in the QtCore modules")
