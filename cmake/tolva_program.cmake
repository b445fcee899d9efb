# tolva_add_program(NAME LIBRARIES lib...)
# One program in its own folder: every source but main.cpp becomes the
# static library NAME_lib, which the tests link to try the work without
# starting a process; main.cpp alone becomes the executable NAME. The
# folder's tests/ are added with it.
function(tolva_add_program name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  add_library(${name}_lib STATIC ${sources})
  target_include_directories(${name}_lib PUBLIC ${TOLVA_ROOT})
  target_link_libraries(${name}_lib PUBLIC ${ARG_LIBRARIES})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib)

  add_subdirectory(tests)
endfunction()
