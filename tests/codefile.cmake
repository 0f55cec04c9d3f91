# Compiled-code files and plug-in modules: the test modules, the program
# that compiles a script into a code file, the program checks that run
# both, and what the shell's unit tests need of them.

# The plug-in modules, built from tests/module/testmod.cpp: shared objects
# without vuncore (the program that loads them provides the shell's
# symbols) and without the "lib" prefix. Position-independent code is
# switched on for them alone; the sanitizer flags are the build's.
set(VUN_TEST_MODULES testmod testmod_b testmod_norecord testmod_fail)
set(VUN_TEST_MODULE_DIR ${CMAKE_CURRENT_BINARY_DIR}/modules)
foreach(module IN LISTS VUN_TEST_MODULES)
    add_library(${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/module/testmod.cpp)
    set_target_properties(${module} PROPERTIES PREFIX "" POSITION_INDEPENDENT_CODE ON
                          LIBRARY_OUTPUT_DIRECTORY ${VUN_TEST_MODULE_DIR})
endforeach()
target_compile_definitions(testmod_b PRIVATE TESTMOD_NAME="testmod_b")
target_compile_definitions(testmod_norecord PRIVATE TESTMOD_NAME="testmod_norecord"
                           TESTMOD_NO_RECORD)
target_compile_definitions(testmod_fail PRIVATE TESTMOD_NAME="testmod_fail" TESTMOD_FAIL)

add_executable(compile_code ${CMAKE_CURRENT_LIST_DIR}/codefile/compile_code.cpp)
target_link_libraries(compile_code PRIVATE vuncore vun_mysql vun_oracle)

if(TARGET test_shell)
    add_dependencies(test_shell ${VUN_TEST_MODULES})
    target_compile_definitions(test_shell PRIVATE
                               VUN_TEST_MODULE_DIR="${VUN_TEST_MODULE_DIR}")
endif()

# The program checks of compiled code and modules, for each program the
# program checks run (VUN_TEST_PROGRAMS).
function(vun_add_codefile_checks)
    get_property(module_dir GLOBAL PROPERTY VUN_TEST_MODULE_DIR)
    find_package(Python3 COMPONENTS Interpreter)
    if(NOT Python3_Interpreter_FOUND)
        return()
    endif()
    foreach(program IN LISTS VUN_TEST_PROGRAMS)
        if(NOT TARGET ${program})
            continue()
        endif()
        add_test(NAME program.codefile.${program}
                 COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program/codefile_checks.py
                         $<TARGET_FILE:${program}>)
        set_tests_properties(program.codefile.${program} PROPERTIES
                             LABELS "program;${program}" TIMEOUT 900
                             ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;VUN_COMPILE_CODE=$<TARGET_FILE:compile_code>;VUN_TEST_MODULE_DIR=${module_dir}")
    endforeach()
endfunction()

# Every script test run again from its compiled-code file, read in a new
# process by the full program: the same expected output, errors and exit
# code (run_script.py --compiled; it skips the few scripts that print the
# name of the file they run from).
function(vun_add_compiled_script_tests)
    find_package(Python3 COMPONENTS Interpreter)
    if(NOT Python3_Interpreter_FOUND OR NOT TARGET vun)
        return()
    endif()
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    file(GLOB scripts CONFIGURE_DEPENDS ${dir}/scripts/*.vun)
    foreach(script IN LISTS scripts)
        get_filename_component(name ${script} NAME_WE)
        add_test(NAME codefile.${name}.vun
                 COMMAND ${Python3_EXECUTABLE} ${dir}/scripts/run_script.py
                         --compiled $<TARGET_FILE:compile_code> $<TARGET_FILE:vun> ${name})
        set_tests_properties(codefile.${name}.vun PROPERTIES
                             LABELS "script;codefile;vun" TIMEOUT 300 SKIP_RETURN_CODE 77
                             ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    endforeach()
endfunction()
set_property(GLOBAL PROPERTY VUN_TEST_MODULE_DIR ${VUN_TEST_MODULE_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vun_add_compiled_script_tests)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vun_add_codefile_checks)
