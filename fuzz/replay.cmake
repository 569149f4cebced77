# Replays inputs through every fuzz target under the test build's sanitizers: seed pictures
# of the format made at test time by fuzz/make-seeds, and every saved fuzz finding
# (fuzz/regressions/<target>/). One plain program per fuzz target, one CTest test each.
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${FUZZ_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" format ${target})
  add_executable(replay_${target} ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(replay_${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(replay_${target} PRIVATE zelk_imagelib)
  set_target_properties(replay_${target} PROPERTIES AUTOMOC OFF)

  set(seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/${target})
  add_test(NAME fuzz_seeds.${target} COMMAND ${CMAKE_SOURCE_DIR}/fuzz/make-seeds ${format} ${seeds})
  set_tests_properties(fuzz_seeds.${target} PROPERTIES FIXTURES_SETUP seeds_${target})
  # The findings folder is replayed once it holds a finding (an empty one would fail).
  file(GLOB findings CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target}/[!.]*)
  set(folders ${seeds})
  if(findings)
    list(APPEND folders ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
  endif()
  add_test(NAME fuzz_replay.${target} COMMAND replay_${target} ${folders})
  set_tests_properties(fuzz_replay.${target} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}" TIMEOUT 300
                       FIXTURES_REQUIRED seeds_${target})
endforeach()
