# Fails when an object of the library calls, or reads, a symbol that only a
# layer above its own, or beside it, defines (the layers: layers.cmake): the
# link-level twin of check_layers.cmake, which sees includes.  A symbol
# counts when it is one of the library's: an operation under its internal
# name (tabdb_<name>) or anything in namespace tabdb.  A symbol is of the
# lowest layer whose objects define it (an inline function may be defined,
# weak, in several).
#
#   cmake -DNM=<nm> -DOBJECTS=<object|object|...> -P check_links.cmake
#
# Each object's layer is the folder its source lies in (.../<layer>/x.cpp.o).
if(NOT NM OR NOT OBJECTS)
  message(FATAL_ERROR "check_links.cmake: NM and OBJECTS must be given")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

string(REPLACE "|" ";" objects "${OBJECTS}")
set(faults 0)
set(checked 0)
set(library_symbol "^(tabdb_|_ZN5tabdb|_ZNK5tabdb)")

# First pass: the layer of each object, and the lowest layer defining each
# symbol.  Second pass: each undefined symbol against its object's layer.
set(index 0)
foreach(object ${objects})
  string(REGEX MATCH "/([^/]+)/[^/]+\\.o(bj)?$" ignored "${object}")
  set(layer ${CMAKE_MATCH_1})
  if(NOT DEFINED rank_${layer})
    fault("${object}: the folder ${layer} is no layer of the library: give it its place here")
    continue()
  endif()
  execute_process(COMMAND ${NM} -P ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX REPLACE "\n" ";" lines "${listing}")
  set(undefined_${index} "")
  foreach(line ${lines})
    if(NOT line MATCHES "^([^ ]+) ([A-Za-z])")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    if(NOT name MATCHES "${library_symbol}")
      continue()
    endif()
    if(kind STREQUAL "U")
      list(APPEND undefined_${index} ${name})
    elseif(NOT DEFINED defined_${name} OR rank_${layer} LESS rank_${defined_${name}})
      set(defined_${name} ${layer})
    endif()
  endforeach()
  set(layer_${index} ${layer})
  set(object_${index} ${object})
  math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
  message(FATAL_ERROR "no object of a layer given")
endif()
math(EXPR last "${index} - 1")
foreach(i RANGE ${last})
  set(layer ${layer_${i}})
  get_filename_component(file ${object_${i}} NAME)
  foreach(name ${undefined_${i}})
    math(EXPR checked "${checked} + 1")
    if(NOT DEFINED defined_${name})
      continue()  # defined outside the objects given (a test seam, say)
    endif()
    set(owner ${defined_${name}})
    if(NOT owner STREQUAL layer AND NOT rank_${owner} LESS rank_${layer})
      fault("${layer}/${file}: uses ${name}, which only ${owner} defines, and ${owner} does not lie below ${layer}")
    endif()
  endforeach()
endforeach()

layer_verdict(use "no use of a library symbol found in the objects given")
