# Runs aquifer2d-flow as a process: its two outputs byte for byte, its
# options, its usage errors and its write errors.
#   cmake -DPROGRAM=<path> -DCASE=<name> -DWORK_DIR=<dir> -P flow_program_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/process_support.cmake")

set(usage "Usage: aquifer2d-flow [--field | --help | --version]\n")

function(expect_text path text name)
    file(READ "${path}" actual)
    expect("${name} is '${actual}', not '${text}'" actual STREQUAL text)
endfunction()

if(CASE STREQUAL "budget")
    run(COMMAND ${program} OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.budget "the budget")
    expect_text("${err}" "" "standard error")

elseif(CASE STREQUAL "field")
    run(COMMAND ${program} --field OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.field "the field")
    expect_text("${err}" "" "standard error")

elseif(CASE STREQUAL "small_stack")
    run(COMMAND sh -c "ulimit -s 24 && exec \"$0\" --field" "${PROGRAM}" OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.field "the field")
    run(COMMAND sh -c "ulimit -s 24 && exec \"$0\"" "${PROGRAM}" OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.budget "the budget")

elseif(CASE STREQUAL "help_and_version")
    run(COMMAND "${PROGRAM}" --help OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(READ "${out}" help)
    string(FIND "${help}" "${usage}" at)
    expect("--help does not begin with the usage line" at EQUAL 0)
    expect_text("${err}" "" "standard error of --help")
    run(COMMAND "${PROGRAM}" --version OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_text("${out}" "aquifer2d-flow ${VERSION}\n" "--version")

elseif(CASE STREQUAL "usage_errors")
    foreach(arguments "--bogus" "-f" "stray" "-" "--field;--field" "--help;x" "--field=1")
        run(COMMAND "${PROGRAM}" ${arguments} OUTPUT "${out}" ERROR "${err}" STATUS 2)
        expect_text("${out}" "" "standard output of '${arguments}'")
        list(LENGTH arguments count)
        list(GET arguments -1 offender)
        if(count EQUAL 1 AND offender MATCHES "^-.")
            set(what "unknown option")
        else()
            set(what "unexpected argument")
        endif()
        expect_text("${err}" "aquifer2d-flow: ${what} '${offender}'\n${usage}" "standard error of '${arguments}'")
    endforeach()

elseif(CASE STREQUAL "full_output")
    foreach(arguments "" "--field" "--help")
        run(COMMAND "${PROGRAM}" ${arguments} OUTPUT /dev/full ERROR "${err}" STATUS 1)
        expect_text("${err}" "aquifer2d-flow: write error on standard output: No space left on device\n"
                    "standard error of '${arguments}'")
    endforeach()

elseif(CASE STREQUAL "closed_output")
    run(COMMAND sh -c "exec \"$0\" >&-" "${PROGRAM}" ERROR "${err}" STATUS 1)
    expect_text("${err}" "aquifer2d-flow: write error on standard output: Bad file descriptor\n" "standard error")

else()
    message(FATAL_ERROR "unknown case ${CASE}")
endif()
