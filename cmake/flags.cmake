# Floating point is part of the behaviour: every machine must write the same bytes.
# No contraction into fused multiply-adds, no fast-math, no host-specific instruction set.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)

# The four-level code passes four-double vectors by value to always-inlined
# formulas inside one function: GCC notes and clang warns that such a call
# would change the ABI of a build without AVX, which no call of these crosses.
add_compile_options(-Wno-psabi)

# Warnings as errors: the scripts of scripts/ and .ci/ build with it on, so
# that a new warning fails there instead of scrolling past.
option(CONVCAST_WERROR "Treat compiler warnings as errors" OFF)
if(CONVCAST_WERROR)
  add_compile_options(-Werror)
endif()

# Tests and debug builds check every level-table index against 1..n where it is used.
if(CONVCAST_CHECKED_TABLES OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(CONVCAST_CHECKED_TABLES=1)
endif()

if(CONVCAST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # Under AddressSanitizer g++ 12 warns that the states of std::regex's
  # automaton "may be used uninitialized", inside libstdc++'s <regex>: a false
  # alarm of its flow analysis there. Shown, but not an error.
  if(CONVCAST_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()
