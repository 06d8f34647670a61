# Floating point is part of the behaviour: every machine must write the same bytes.
# No contraction into fused multiply-adds, no fast-math, no host-specific instruction set.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)

# Tests and debug builds check every level-table index against 1..n where it is used.
if(CONVCAST_CHECKED_TABLES OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(CONVCAST_CHECKED_TABLES=1)
endif()

if(CONVCAST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
