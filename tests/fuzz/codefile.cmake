# The compiled-code reader's fuzz target. Always: a replay program and a
# CTest test that runs the target over the corpus in corpus/fuzz_codefile/
# (each file, its proper prefixes, seeded byte flips). With VUN_FUZZ on a
# clang build: the libFuzzer program fuzz_codefile as well.
option(VUN_FUZZ "Build the libFuzzer programs (clang only)" OFF)

add_executable(fuzz_codefile_replay ${CMAKE_CURRENT_LIST_DIR}/fuzz_codefile.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/codefile_replay.cpp)
target_link_libraries(fuzz_codefile_replay PRIVATE vuncore)
add_test(NAME fuzz.codefile.replay
         COMMAND fuzz_codefile_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_codefile)
set_tests_properties(fuzz.codefile.replay PROPERTIES LABELS "fuzz" TIMEOUT 1500)

if(VUN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_codefile ${CMAKE_CURRENT_LIST_DIR}/fuzz_codefile.cpp)
    target_compile_options(fuzz_codefile PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_codefile PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_codefile PRIVATE vuncore)
endif()
