# One static library per folder. Its users see the folder's headers as
# "<folder>/<name>.h" through a folder of links of the library's own, and no other file
# of the source tree: a file that includes a header of a folder whose library its own
# library does not link fails to compile.

# zelk_publish_headers(<target> <header>...): makes the headers, all of the current
# folder, visible to the target and its users.
function(zelk_publish_headers target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${ARGN})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# zelk_library(<target> [SOURCES <file>...] [HEADERS <file>...]): a static library of the
# current folder's *.cpp, publishing its *.h; SOURCES and HEADERS replace those lists.
function(zelk_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;HEADERS")
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  if(NOT ARG_HEADERS)
    file(GLOB ARG_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_library(${target} STATIC ${ARG_SOURCES} ${ARG_HEADERS})
  zelk_publish_headers(${target} ${ARG_HEADERS})
endfunction()
