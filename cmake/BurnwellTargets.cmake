# Standard, warnings and sanitizers, set per target (never through global flags).
function(burnwell_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  get_target_property(_type ${target} TYPE)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ 12 reports std::string concatenation at -O2 and above as overlapping
      # copies (a known false positive of its -Wrestrict).
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(BURNWELL_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  if(BURNWELL_FUZZ)
    # Coverage for libFuzzer in every library; the fuzz programs add the driver.
    target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  elseif(BURNWELL_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# An object library of core sources: plain C++, includes relative to the project root.
function(burnwell_core_area name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  burnwell_target_defaults(${name})
endfunction()

# Tests of one area: link the area's object libraries (plus bw_hextext) so that
# an area builds and tests without the rest of the core.
