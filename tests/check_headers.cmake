# Every header under include/ compiles on its own, with include/ alone on
# the path, and twice over in one unit (its guard holds): one generated
# translation unit per header, built as an object library that links
# nothing and sees no other directory.  A header that leans on one under
# src/, or on an include it does not make itself, fails the build here
# and the headers_self_contained test.
set(KORVID_HEADER_ROOT ${PROJECT_SOURCE_DIR}/include)
file(GLOB_RECURSE korvid_headers CONFIGURE_DEPENDS RELATIVE ${KORVID_HEADER_ROOT}
     ${KORVID_HEADER_ROOT}/*.h)
list(SORT korvid_headers)
set(korvid_header_units "")
foreach(header ${korvid_headers})
  string(MAKE_C_IDENTIFIER ${header} id)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp)
  set(text "#include \"${header}\"\n#include \"${header}\"\n")
  # rewritten only when it changes, so a new configure rebuilds nothing
  set(old "")
  if(EXISTS ${unit})
    file(READ ${unit} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${unit} "${text}")
  endif()
  list(APPEND korvid_header_units ${unit})
endforeach()

add_library(korvid_header_check OBJECT ${korvid_header_units})
target_include_directories(korvid_header_check PRIVATE ${KORVID_HEADER_ROOT})

# The object library is part of every full build; the test also builds it
# where only some targets were built.
add_test(NAME headers_self_contained
  COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target korvid_header_check)
