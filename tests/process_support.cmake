# Shared by the process tests: run a program with its streams sent to files
# or devices and check what arrived. Expects PROGRAM, CASE (the case's name),
# WORK_DIR and, for a program of another architecture, EMULATOR; sets `out`
# and `err`, the files the streams go to, and `program`, the command that
# starts the program.

file(MAKE_DIRECTORY "${WORK_DIR}")
set(out "${WORK_DIR}/stdout")
set(err "${WORK_DIR}/stderr")
file(REMOVE "${out}" "${err}")
set(program ${EMULATOR} "${PROGRAM}")

# expect(<message> <condition>...): fails the case unless the condition holds.
function(expect message)
    if(NOT (${ARGN}))
        message(FATAL_ERROR "${CASE}: ${message}")
    endif()
endfunction()

function(expect_stream path size md5 name)
    file(SIZE "${path}" actual_size)
    file(MD5 "${path}" actual_md5)
    expect("${name} is ${actual_size} bytes, not ${size}" actual_size EQUAL size)
    expect("${name} has MD5 ${actual_md5}, not ${md5}" actual_md5 STREQUAL md5)
endfunction()

function(run)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "INPUT;OUTPUT;ERROR;STATUS" "COMMAND")
    foreach(stream INPUT OUTPUT ERROR)
        if(NOT DEFINED arg_${stream})
            set(arg_${stream} /dev/null)
        endif()
    endforeach()
    execute_process(COMMAND ${arg_COMMAND}
        INPUT_FILE "${arg_INPUT}" OUTPUT_FILE "${arg_OUTPUT}" ERROR_FILE "${arg_ERROR}"
        RESULT_VARIABLE status)
    expect("exit status ${status}, not ${arg_STATUS}" status STREQUAL arg_STATUS)
endfunction()

