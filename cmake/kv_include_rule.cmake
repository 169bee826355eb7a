# How areas meet, checked at configure time: a file under app/<a>/ includes nothing under
# app/<b>/ except the headers <a>'s layer lists after USES, and those must build without
# GTK (records, states, services, readers); a file outside app/ includes nothing of app/.
#
# kv_check_includes(<root> <layer folder> [USES <header>...]): <root> is the folder that holds app/;
# the layer folder is relative to it. Fails the configure naming the file and the include.

# Off only while areas move over: the breaches are then warnings.
option(KV_AREA_RULE_STRICT "Fail the configure on an include across areas" OFF)

function(kv__fail)
  if(KV_AREA_RULE_STRICT)
    message(FATAL_ERROR ${ARGN})
  else()
    message(WARNING ${ARGN})
  endif()
endfunction()

function(kv__area_of path out)
  if(path MATCHES "^app/([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(kv_check_includes root dir)
  cmake_parse_arguments(C "" "" "USES" ${ARGN})
  set(uses ${C_USES})
  kv__area_of("${dir}/" area)
  foreach(u IN LISTS uses)
    kv__area_of(${u} owner)
    if(NOT EXISTS ${root}/${u})
      message(FATAL_ERROR "${dir}/layer.cmake: USES ${u}: no such header")
    endif()
    if(owner STREQUAL "" OR owner STREQUAL area)
      message(FATAL_ERROR "${dir}/layer.cmake: USES ${u}: only another area's headers are listed there")
    endif()
    file(STRINGS ${root}/${u} gtk REGEX "^[ \t]*#[ \t]*include[ \t]*<(gtkmm|gtk/|gdk/|gdkmm)")
    if(gtk)
      message(FATAL_ERROR "${dir}/layer.cmake: USES ${u}: another area's header that uses GTK; "
        "reach its pages and widgets through app/destinations.h")
    endif()
  endforeach()
  file(GLOB files ${root}/${dir}/*.cc ${root}/${dir}/*.h)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${root} ${f})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      if(area STREQUAL "")
        if(NOT dir MATCHES "^app(/|$)")
          kv__fail("${rel} includes ${inc}: nothing outside app/ includes the application")
        endif()
        continue()
      endif()
      kv__area_of(${inc} owner)
      if(owner STREQUAL "" OR owner STREQUAL area)
        continue()
      endif()
      if(NOT inc IN_LIST uses)
        kv__fail("${rel} includes ${inc}, a file of the area app/${owner}: "
          "reach its pages through app/destinations.h, or list a GTK-free header under USES in ${dir}/layer.cmake")
      endif()
    endforeach()
  endforeach()
endfunction()
