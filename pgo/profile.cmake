# Runs the training program on the training script and copies the profile
# of each of its instrumented objects (TRAIN_OBJECTS) to the name GCC reads
# for the object of the same source in the optimised build (USE_OBJECTS):
# the object's name with ".gcda" for its ".o". Then touches STAMP.
# cmake -DTRAINER=... -DSCRIPT=... -DTRAIN_OBJECTS=... -DUSE_OBJECTS=... -DSTAMP=... -P profile.cmake
foreach(object IN LISTS TRAIN_OBJECTS)
    string(REGEX REPLACE "\\.o$" ".gcda" profile "${object}")
    file(REMOVE "${profile}")
endforeach()
# -n: no start-up script of the user's (nor one made in the home folder);
# and no statements from the input, which the program would read after
# the script.
execute_process(COMMAND "${TRAINER}" -n "${SCRIPT}" INPUT_FILE /dev/null RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the training run failed (${status}):\n${output}")
endif()
foreach(object IN LISTS USE_OBJECTS)
    get_filename_component(name "${object}" NAME)
    set(found "")
    foreach(trained IN LISTS TRAIN_OBJECTS)
        get_filename_component(trained_name "${trained}" NAME)
        if(trained_name STREQUAL name)
            set(found "${trained}")
        endif()
    endforeach()
    string(REGEX REPLACE "\\.o$" ".gcda" from "${found}")
    string(REGEX REPLACE "\\.o$" ".gcda" to "${object}")
    if(found STREQUAL "" OR NOT EXISTS "${from}")
        message(FATAL_ERROR "no profile was written for ${name}")
    endif()
    file(COPY_FILE "${from}" "${to}")
endforeach()
file(TOUCH "${STAMP}")
