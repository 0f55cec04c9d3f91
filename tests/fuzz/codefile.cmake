# The compiled-code reader's fuzz target, which also runs what it reads in
# the confined shell of the fuzz targets. Always: a replay program and a
# CTest test that runs the target over the corpus in corpus/fuzz_codefile/
# (each file, its proper prefixes, seeded byte flips). The libFuzzer program
# of the fuzz build comes from the frame in this folder.

add_executable(fuzz_codefile_replay ${CMAKE_CURRENT_LIST_DIR}/fuzz_codefile.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/codefile_replay.cpp
                                    $<TARGET_OBJECTS:vun_fuzz_host>)
target_link_libraries(fuzz_codefile_replay PRIVATE vuncore)
add_test(NAME fuzz.codefile.replay
         COMMAND fuzz_codefile_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_codefile)
set_tests_properties(fuzz.codefile.replay PROPERTIES LABELS "fuzz" TIMEOUT 1500)
