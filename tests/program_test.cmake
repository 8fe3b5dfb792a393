# Runs the real program as a process with its standard streams sent to files,
# devices or a terminal, and checks what arrived there and the exit status.
#   cmake -DPROGRAM=<path> -DCASE=<name> -DWORK_DIR=<dir> -P program_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/process_support.cmake")

# The complete standard error of a run, then exactly one line of complaint.
function(expect_stderr_then line)
    file(READ "${err}" all)
    string(SUBSTRING "${all}" 0 ${aquifer2d.stderr_size} head)
    string(MD5 head_md5 "${head}")
    expect("standard error before the complaint is not the complete log and labels" head_md5 STREQUAL aquifer2d.stderr_md5)
    string(SUBSTRING "${all}" ${aquifer2d.stderr_size} -1 tail)
    expect("standard error ends with '${tail}', not '${line}'" tail STREQUAL line)
endfunction()

if(CASE STREQUAL "files")
    run(COMMAND ${program} OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d.stdout "standard output")
    expect_stream("${err}" aquifer2d.stderr "standard error")
    file(STRINGS "${out}" rows)
    foreach(row IN LISTS rows)
        string(LENGTH "${row}" length)
        expect("a row of the bare matrix is ${length} characters" length EQUAL 600)
    endforeach()

elseif(CASE STREQUAL "ignores_arguments_environment_and_input")
    file(WRITE "${WORK_DIR}/input" "100 200\n-h\n")
    run(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=de_DE.UTF-8 LANG=fr_FR.UTF-8 LC_NUMERIC=de_DE.UTF-8
                POSIXLY_CORRECT=1 HOME=/nonexistent "${PROGRAM}" --help -o x.txt 42 ""
        INPUT "${WORK_DIR}/input" OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d.stdout "standard output")
    expect_stream("${err}" aquifer2d.stderr "standard error")

elseif(CASE STREQUAL "closed_input")
    run(COMMAND sh -c "exec \"$0\" <&-" "${PROGRAM}" OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d.stdout "standard output")
    expect_stream("${err}" aquifer2d.stderr "standard error")

elseif(CASE STREQUAL "full_output")
    run(COMMAND "${PROGRAM}" OUTPUT /dev/full ERROR "${err}" STATUS 1)
    expect_stderr_then("\naquifer2d: write error on standard output: No space left on device\n")

elseif(CASE STREQUAL "closed_output")
    run(COMMAND sh -c "exec \"$0\" >&-" "${PROGRAM}" ERROR "${err}" STATUS 1)
    expect_stderr_then("\naquifer2d: write error on standard output: Bad file descriptor\n")

elseif(CASE STREQUAL "small_stack")
    # The stack limit at which /bin/true starts in every run with an 8 KB
    # environment, which the kernel puts on the same stack; repeated, since
    # where a run's stack begins varies.
    string(REPEAT "x" 8192 padding)
    foreach(attempt RANGE 1 20)
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\"" "${PROGRAM}"
            OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_stream("${out}" aquifer2d.stdout "standard output")
        expect_stream("${err}" aquifer2d.stderr "standard error")
    endforeach()

elseif(CASE STREQUAL "full_error")
    run(COMMAND "${PROGRAM}" OUTPUT "${out}" ERROR /dev/full STATUS 1)
    expect_stream("${out}" aquifer2d.stdout "standard output")

elseif(CASE STREQUAL "terminal")
    # Both streams on one terminal: each label must show before its row's
    # numbers, which the terminal ends with CR LF.
    find_terminal(script_command)
    run(COMMAND "${script_command}" -qec "${PROGRAM}" /dev/null OUTPUT "${out}" STATUS 0)
    file(READ "${out}" screen)
    # (file(READ) may drop the carriage returns, hence the optional \r.)
    string(REGEX MATCH "IT:4084  Sum\\. of Cor\\.0\\.000100\r?\n        1     2" header "${screen}")
    expect("the header does not follow the last progress line" header)
    string(REGEX MATCHALL "[ 1][0-9]:( [01]\\.[0-9][0-9][0-9])+\r?\n" rows "${screen}")
    list(LENGTH rows count)
    expect("${count} rows show their label first, not 11" count EQUAL 11)
else()
    message(FATAL_ERROR "unknown case ${CASE}")
endif()
