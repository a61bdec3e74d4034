# The layers of the library, lowest first, as lib/README.md orders them:
#
#   platform <- runtime <- handle <- date <- table <- field
#
# and the fault counter that check_layers.cmake (includes) and
# check_links.cmake (calls) share.
set(rank_platform 0)
set(rank_runtime 1)
set(rank_handle 2)
set(rank_date 3)
set(rank_table 4)
set(rank_field 5)

# One fault: its line, and the count that decides the outcome.
macro(fault text)
  message("${text}")
  math(EXPR faults "${faults} + 1")
endmacro()

# The outcome of a check that looked at `checked` places of kind `what`
# (include, use): an error when it found none (`nothing` says so) or when a
# fault was counted.
macro(layer_verdict what nothing)
  if(checked EQUAL 0)
    message(FATAL_ERROR "${nothing}")
  endif()
  if(faults GREATER 0)
    message(FATAL_ERROR "${faults} ${what}(s) against the order of the layers")
  endif()
  message("${checked} ${what}s, all downward")
endmacro()
