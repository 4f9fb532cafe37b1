# Helpers shared by every module: one static library per module, one test executable per module.
# Sources are collected from each module's folder, so adding a file needs no edit here.

function(fw_configure_warnings_and_sanitizers)
  # The kernels rely on IEEE infinities and NaN: never -ffast-math.
  # g++ 12 warns under -Wextra when designated initializers leave members to their defaults, and
  # reports variants copied out of initializer lists (property-list values) as maybe-uninitialized.
  add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -Wno-maybe-uninitialized -fno-fast-math)
  if(FW_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  elseif(FW_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT FW_SANITIZE STREQUAL "")
    message(FATAL_ERROR "FW_SANITIZE must be empty, 'address' or 'thread'")
  endif()
endfunction()

set(FW_SOURCE_ROOT "${CMAKE_SOURCE_DIR}/Sources")

# fw_add_library(<target> [DEPS ...]): a static library of every .c/.cpp below the calling folder.
function(fw_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${FW_SOURCE_ROOT}" "${FW_SOURCE_ROOT}/Platform")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# fw_add_test(<target> [DEPS ...]): a GoogleTest executable of every .cpp below the calling folder,
# registered with ctest test by test.
function(fw_add_test target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE fw_test_support ${ARG_DEPS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
