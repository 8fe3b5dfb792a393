# Shared by the process tests: run a program with its streams sent to files
# or devices and check what arrived. Expects PROGRAM, CASE (the case's name),
# WORK_DIR, TIMEOUT (the seconds a run may take) and, for a program of
# another architecture, EMULATOR; sets `out` and `err`, the files the streams
# go to, `program`, the command that starts the program, and for each stream
# of tests/expected_outputs.txt `<stream>_size` and `<stream>_md5`.

if(NOT DEFINED TIMEOUT)
    set(TIMEOUT 10)
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
set(out "${WORK_DIR}/stdout")
set(err "${WORK_DIR}/stderr")
file(REMOVE "${out}" "${err}")
set(program ${EMULATOR} "${PROGRAM}")

file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/expected_outputs.txt" expected_streams REGEX "^[^#]")
foreach(line IN LISTS expected_streams)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 stream)
    list(GET fields 1 ${stream}_size)
    list(GET fields 2 ${stream}_md5)
endforeach()

# The most a run may write to a file, some eight times the largest stream: a
# solve that never converges writes its log without end, and is stopped
# here rather than filling the disk.
set(most_output_kib 1024)

# expect(<message> <condition>...): fails the case unless the condition holds.
# find_terminal(<variable>): script(1), which gives a command a terminal,
# in <variable>; without it the case is skipped, said, from the script that
# calls this (a macro, so that its return() ends that script).
macro(find_terminal variable)
    find_program(${variable} script)
    if(NOT ${variable})
        message("${CASE}: skipped, no script(1) to provide a terminal")
        return()
    endif()
endmacro()

function(expect message)
    if(NOT (${ARGN}))
        message(FATAL_ERROR "${CASE}: ${message}")
    endif()
endfunction()

# expect_stream(<file> <stream> <name>): the file holds the pinned stream.
function(expect_stream path stream name)
    file(SIZE "${path}" actual_size)
    file(MD5 "${path}" actual_md5)
    expect("${name} is ${actual_size} bytes, not ${${stream}_size}" actual_size EQUAL ${stream}_size)
    expect("${name} has MD5 ${actual_md5}, not ${${stream}_md5}" actual_md5 STREQUAL ${stream}_md5)
endfunction()

function(size_of path variable)
    set(size 0)
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
        file(SIZE "${path}" size)
    endif()
    set(${variable} ${size} PARENT_SCOPE)
endfunction()

function(run)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "INPUT;OUTPUT;ERROR;STATUS" "COMMAND")
    foreach(stream INPUT OUTPUT ERROR)
        if(NOT DEFINED arg_${stream})
            set(arg_${stream} /dev/null)
        endif()
    endforeach()
    # Bounded in what it writes (ulimit counts blocks of 512 bytes) and in
    # time, so that a fault that keeps the solve from converging fails in
    # seconds and leaves no large file behind.
    math(EXPR blocks "${most_output_kib} * 2")
    execute_process(COMMAND sh -c "ulimit -f ${blocks} && exec \"$@\"" sh ${arg_COMMAND}
        INPUT_FILE "${arg_INPUT}" OUTPUT_FILE "${arg_OUTPUT}" ERROR_FILE "${arg_ERROR}"
        TIMEOUT ${TIMEOUT} RESULT_VARIABLE status)
    size_of("${arg_OUTPUT}" output_size)
    size_of("${arg_ERROR}" error_size)
    set(written "standard output ${output_size} bytes, standard error ${error_size} bytes")
    expect("no convergence: the output passed ${most_output_kib} KiB (${written})"
        NOT status MATCHES "^(153|SIGXFSZ|File size limit)")
    expect("no convergence: no end within ${TIMEOUT} s (${written})" NOT status MATCHES "timeout")
    expect("exit status ${status}, not ${arg_STATUS}" status STREQUAL arg_STATUS)
endfunction()

