# How the targets are compiled so that a clean build fits a two-core machine.
# Behaviour is the same either way: these switch how files are grouped and how
# much debug information is written, never what is compiled.

option(TALLIMOR_UNITY_BUILD "Compile sources in batches (unity build)" ON)
set(TALLIMOR_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Puts a target's .cpp files into unity batches in which no two files declare
# the same namespace-scope name (see scripts/unity_groups.py). Files not given
# a batch (a main shared by two programs, moc's output) compile on their own.
# The grouping is redone when a source changes, so a new helper that would
# clash with a neighbour's moves the file to another batch instead of failing.
function(tallimor_unity target)
  if(NOT TALLIMOR_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "BATCH" "EXCLUDE" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${TALLIMOR_UNITY_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(listed "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" NORMALIZE)
    # Generated sources (resources, moc) exist only after the first build;
    # counting them would repack every batch on the next configure and
    # rebuild everything.
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${src}" NORMALIZE generated)
    set(skip ${generated})
    foreach(pattern IN LISTS ARG_EXCLUDE)
      if(src MATCHES "${pattern}")
        set(skip ON)
      endif()
    endforeach()
    if(NOT skip AND EXISTS "${src}")
      list(APPEND listed "${src}")
    endif()
  endforeach()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_sources.txt")
  list(JOIN listed "\n" listed_text)
  file(WRITE "${list_file}" "${listed_text}\n")
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/scripts/unity_groups.py"
            --batch ${ARG_BATCH} --prefix ${target} "${list_file}"
    OUTPUT_VARIABLE groups RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "unity grouping of ${target} failed")
  endif()
  string(REPLACE "\n" ";" lines "${groups}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" pair "${line}")
    list(GET pair 0 group)
    list(GET pair 1 file)
    set_property(SOURCE "${file}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes a batched .cpp for a header and warns of every coroutine frame
  # that holds a type of the file's unnamed namespace; within one program that
  # is what the file meant.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listed})
endfunction()

# Test and benchmark programs keep line tables (a crash's backtrace still
# names file and line) but not the full debug information, which costs more
# to write than the code. The program and its libraries keep RelWithDebInfo.
# A sanitizer build asks for full information with TALLIMOR_FULL_DEBUG_INFO.
option(TALLIMOR_FULL_DEBUG_INFO "Full debug information in tests and benchmarks too" OFF)
function(tallimor_light_debug_info target)
  if(NOT TALLIMOR_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
endfunction()

# The tests' own code drives the libraries, which keep the program's
# optimisation: -O1 halves what the tests' files cost to compile and changes
# nothing they check.
function(tallimor_test_flags target)
  tallimor_light_debug_info(${target})
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# Linking the test programs and the program with full debug information is
# the longest step after touching one file; mold does it in a fraction of the
# time of the default linker.
find_program(TALLIMOR_MOLD mold)
if(TALLIMOR_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
