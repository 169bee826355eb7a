# Drawing and row-building files read no reply strictly, checked at configure time. A
# record's fromJson (and the key reader under it) throws on one wrong-typed field; run
# while drawing, the throw takes the page or the whole window with it. A reply is read
# into typed records inside its call (api_shape::parsed), where a bad field is an error
# the page shows with 重试; the UI files a layer.cmake lists draw those records only.
#
# kv_check_readers(<root> <layer folder> [<UI file>...]): notes every UI file (relative to
# the layer folder) that calls a strict reader. kv_check_reader_allowances(<root>), once
# after every layer: fails the configure for such a file unless the allow-list names it,
# and for a listed file that no longer calls one (the list only shrinks) or that is no
# UI file of any layer.
#
# The allow-list, KV_READER_ALLOW_LIST (cmake/strict_reader_allow.txt by default): one
# line per file, "<path relative to root> | <why it still reads strictly>"; lines that
# start with '#' and empty lines are skipped.

if(NOT DEFINED KV_READER_ALLOW_LIST)
  set(KV_READER_ALLOW_LIST ${CMAKE_CURRENT_LIST_DIR}/strict_reader_allow.txt)
endif()
set(KV__STRICT_READER "(fromJson[ \t]*\\(|json_keys::Reader[^A-Za-z0-9_]|api_shape::(record|records|parsed)[ \t]*[<(])")

function(kv_check_readers root dir)
  foreach(f IN LISTS ARGN)
    file(STRINGS ${root}/${dir}/${f} hits REGEX "${KV__STRICT_READER}")
    set(found "")
    foreach(line IN LISTS hits)
      if(NOT line MATCHES "^[ \t]*//")
        string(STRIP "${line}" found)
        break()
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KV_READER_UI_FILES ${dir}/${f})
    if(NOT found STREQUAL "")
      set_property(GLOBAL APPEND PROPERTY KV_READER_OFFENDERS ${dir}/${f})
      set_property(GLOBAL PROPERTY KV_READER_LINE_${dir}/${f} "${found}")
    endif()
  endforeach()
endfunction()

function(kv_check_reader_allowances root)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_READER_ALLOW_LIST})
  set(allowed "")
  if(EXISTS ${KV_READER_ALLOW_LIST})
    file(STRINGS ${KV_READER_ALLOW_LIST} lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*(#|$)")
        continue()
      endif()
      if(NOT line MATCHES "^[ \t]*([^ \t|]+)[ \t]*\\|[ \t]*([^ \t].*)$")
        message(FATAL_ERROR "${KV_READER_ALLOW_LIST}: \"${line}\": write \"<path> | <why it still reads strictly>\"")
      endif()
      list(APPEND allowed ${CMAKE_MATCH_1})
    endforeach()
  endif()
  get_property(ui GLOBAL PROPERTY KV_READER_UI_FILES)
  get_property(offenders GLOBAL PROPERTY KV_READER_OFFENDERS)
  foreach(f IN LISTS offenders)
    if(NOT f IN_LIST allowed)
      get_property(line GLOBAL PROPERTY KV_READER_LINE_${f})
      message(FATAL_ERROR "${f} reads a reply strictly while drawing (${line}): read it into typed records "
        "inside the call (api_shape::parsed) and draw those; a wrong-typed field must not take the page down")
    endif()
  endforeach()
  foreach(f IN LISTS allowed)
    if(NOT f IN_LIST ui)
      message(FATAL_ERROR "${KV_READER_ALLOW_LIST}: ${f} is no UI file of any layer: remove its line")
    elseif(NOT f IN_LIST offenders)
      message(FATAL_ERROR "${KV_READER_ALLOW_LIST}: ${f} reads no reply strictly any more: remove its line")
    endif()
  endforeach()
endfunction()
