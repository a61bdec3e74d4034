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
