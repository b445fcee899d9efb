# tolva_add_test(NAME SOURCES src... LIBRARIES lib... [RESOURCE_LOCK lock...] [ENVIRONMENT var=value...])
# One GoogleTest executable; each test case becomes a CTest test so that
# failures are reported by name. Every test links the shared helpers of
# test_support/.
function(tolva_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TOLVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TOLVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties "")
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${properties})
endfunction()
