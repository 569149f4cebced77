# Replays every saved fuzz finding (fuzz/regressions/<target>/) under the test build's
# sanitizers: one plain program per fuzz target, one CTest test each.
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${FUZZ_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  add_executable(replay_${target} ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(replay_${target} PRIVATE zelk_imagelib)
  set_target_properties(replay_${target} PROPERTIES AUTOMOC OFF)
  add_test(NAME fuzz_replay.${target}
           COMMAND replay_${target} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
  set_tests_properties(fuzz_replay.${target} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}" TIMEOUT 300)
endforeach()
