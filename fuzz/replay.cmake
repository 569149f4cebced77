# Replays inputs through every fuzz target under the test build's sanitizers: seed files
# of the format made at test time by fuzz/make-seeds, and every saved fuzz finding
# (fuzz/regressions/<target>/). One plain program per fuzz target, one CTest test each.
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${FUZZ_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" format ${target})
  add_executable(replay_${target} ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(replay_${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(target STREQUAL movie_fuzz)
    target_sources(replay_${target} PRIVATE ${ZELK_FFMPEG_DECODER_SOURCE})
    target_link_libraries(replay_${target} PRIVATE zelk_media PkgConfig::FFMPEG)
  else()
    target_link_libraries(replay_${target} PRIVATE zelk_imagelib)
  endif()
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
  if(target STREQUAL movie_fuzz)
    set(movie_folders ${folders})
  endif()
endforeach()

# The movie decoder once more, built without the sanitizers and run under valgrind: the
# libraries it drives (libswscale, the codecs) are not instrumented, so only valgrind sees
# their reads and writes.
find_program(VALGRIND valgrind)
if(VALGRIND)
  add_executable(replay_movie_fuzz_plain ${CMAKE_SOURCE_DIR}/fuzz/movie_fuzz.cpp ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp
                                         ${ZELK_FFMPEG_DECODER_SOURCE})
  target_include_directories(replay_movie_fuzz_plain PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/media)
  target_compile_options(replay_movie_fuzz_plain PRIVATE -fno-sanitize=all)
  target_link_options(replay_movie_fuzz_plain PRIVATE -fno-sanitize=all)
  target_link_libraries(replay_movie_fuzz_plain PRIVATE Qt6::Gui PkgConfig::FFMPEG)
  set_target_properties(replay_movie_fuzz_plain PROPERTIES AUTOMOC OFF)
  add_test(NAME fuzz_valgrind.movie_fuzz
           COMMAND ${VALGRIND} -q --error-exitcode=1 --undef-value-errors=no --leak-check=no
                   $<TARGET_FILE:replay_movie_fuzz_plain> ${movie_folders})
  set_tests_properties(fuzz_valgrind.movie_fuzz PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED seeds_movie_fuzz)
endif()
