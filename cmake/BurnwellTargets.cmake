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

# One folder, one library: plain C++, includes relative to the project root,
# linked with the folders below it that it uses (USES).
function(burnwell_folder_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_USES})
  burnwell_target_defaults(${name})
endfunction()
