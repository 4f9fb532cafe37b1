# Helpers shared by every module: one static library per module, one test executable per module.
# Sources are collected from each module's folder, so adding a file needs no edit here.

function(fw_configure_warnings_and_sanitizers)
  # The kernels rely on IEEE infinities and NaN: never -ffast-math.
  # g++ 12 warns under -Wextra when designated initializers leave members to their defaults, and
  # reports variants copied out of initializer lists (property-list values) as maybe-uninitialized.
  add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -Wno-maybe-uninitialized -fno-fast-math)
  if(FW_WERROR)
    add_compile_options(-Werror)
  endif()
  # Checks of the program's own contracts (store signals on the main queue) in every build but Release.
  add_compile_definitions($<$<NOT:$<CONFIG:Release>>:FW_DEBUG_CHECKS>)
  # Sanitized builds at -O1, as the sanitizers' manuals advise: they find the same faults, and the
  # instrumented code compiles a quarter faster than at -O2.
  if(FW_SANITIZE STREQUAL "address")
    # Undefined behaviour fails the run like a memory error does, instead of printing and going on.
    add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  elseif(FW_SANITIZE STREQUAL "thread")
    # Asio's handlers end in a standalone fence the sanitizer cannot model; g++ warns about every one of
    # them. The real-time code under test uses no fences, so the warning says nothing about it.
    add_compile_options(-O1 -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
    add_link_options(-fsanitize=thread)
  elseif(NOT FW_SANITIZE STREQUAL "")
    message(FATAL_ERROR "FW_SANITIZE must be empty, 'address' or 'thread'")
  endif()
endfunction()

set(FW_SOURCE_ROOT "${CMAKE_SOURCE_DIR}/Sources")

# fw_add_library(<target> [VECTORIZE] [DEPS ...]): a static library of every .c/.cpp below the calling
# folder. VECTORIZE marks a module whose loops run on the audio threads: g++ at -O2 leaves every loop
# scalar whose length is only known at run time (a cycle's frames), so such modules ask it to weigh
# vector code as -O3 does. Element-wise float code gives the same results either way.
function(fw_add_library target)
  cmake_parse_arguments(ARG "VECTORIZE" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${FW_SOURCE_ROOT}" "${FW_SOURCE_ROOT}/Platform")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_VECTORIZE)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fvect-cost-model=dynamic>)
  endif()
endfunction()

# fw_add_test(<target> [DEPS ...] [RESETS ...] [EXCLUDE <regex>]): a GoogleTest executable of every .cpp
# below the calling folder (but those whose path matches EXCLUDE: a sub-folder with an executable of its
# own), registered with ctest test by test (labelled "case"), and once more as a whole, with its cases in
# shuffled order, for `ctest -C Shuffled -LE case` (CI, which sets the seed in GTEST_RANDOM_SEED). RESETS
# names files of Tests/Support/ProcessState: the process-wide state of linked modules that is put back
# before every test.
function(fw_add_test target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS;RESETS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  foreach(reset IN LISTS ARG_RESETS)
    list(APPEND sources "${CMAKE_SOURCE_DIR}/Tests/Support/ProcessState/${reset}.cpp")
  endforeach()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE fw_test_support ${ARG_DEPS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS case)
  add_test(NAME ${target} CONFIGURATIONS Shuffled COMMAND ${target} --gtest_shuffle --gtest_brief=1)
endfunction()
