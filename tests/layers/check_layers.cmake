# Fails when a file of the library includes a header of a layer above its
# own, or of a layer beside it (the layers: layers.cmake).  The public header
# lib/include/tabdb.h may be included from anywhere.
#
#   cmake -DLIB_DIR=<the lib folder> -P check_layers.cmake
if(NOT LIB_DIR)
  message(FATAL_ERROR "check_layers.cmake: LIB_DIR not given")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

file(GLOB_RECURSE sources RELATIVE ${LIB_DIR} ${LIB_DIR}/*.h ${LIB_DIR}/*.cpp)
set(faults 0)
set(checked 0)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(layer STREQUAL "include" OR layer STREQUAL source)
    continue()
  endif()
  if(NOT DEFINED rank_${layer})
    fault("${source}: the folder ${layer} is no layer of the library: give it its place here")
    continue()
  endif()
  file(STRINGS ${LIB_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
  foreach(line ${includes})
    string(REGEX MATCH "\"([^/\"]+)/[^\"]*\"" header "${line}")
    set(used ${CMAKE_MATCH_1})
    math(EXPR checked "${checked} + 1")
    if(used STREQUAL "include" OR used STREQUAL layer)
      continue()
    endif()
    if(NOT DEFINED rank_${used})
      fault("${source}: includes ${header}, from no layer of the library")
    elseif(NOT rank_${used} LESS rank_${layer})
      fault("${source}: includes ${header}, but ${used} does not lie below ${layer}")
    endif()
  endforeach()
endforeach()

layer_verdict(include "no include found below ${LIB_DIR}")
