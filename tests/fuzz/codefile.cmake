# The compiled-code reader's fuzz target, which also runs what it reads in
# the confined shell of the fuzz targets. Always: a replay program and a
# CTest test that runs the target over the corpus in corpus/fuzz_codefile/
# (each file, its proper prefixes, seeded byte flips). The libFuzzer program
# of the fuzz build comes from the frame in this folder.

add_executable(fuzz_codefile_replay ${CMAKE_CURRENT_LIST_DIR}/fuzz_codefile.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/codefile_replay.cpp
                                    $<TARGET_OBJECTS:vun_fuzz_host>)
target_link_libraries(fuzz_codefile_replay PRIVATE vuncore)
# Each input starts a shell, so the replay is the longest test: it runs in
# VUN_CODEFILE_REPLAY_SHARDS processes side by side.
set(VUN_CODEFILE_REPLAY_SHARDS 6)
math(EXPR last_shard "${VUN_CODEFILE_REPLAY_SHARDS} - 1")
foreach(shard RANGE ${last_shard})
    math(EXPR number "${shard} + 1")
    set(name fuzz.codefile.replay.${number}/${VUN_CODEFILE_REPLAY_SHARDS})
    add_test(NAME ${name}
             COMMAND fuzz_codefile_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_codefile
                     ${shard} ${VUN_CODEFILE_REPLAY_SHARDS})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 1500)
endforeach()
