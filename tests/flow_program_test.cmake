# Runs aquifer2d-flow as a process: its two outputs byte for byte, its
# options, its usage errors and its write errors.
#   cmake -DPROGRAM=<path> -DCASE=<name> -DWORK_DIR=<dir> -P flow_program_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/process_support.cmake")

set(usage "Usage: aquifer2d-flow [--field | --heads | --log] [--OPTION VALUE]... [--]\n")

function(expect_text path text name)
    file(READ "${path}" actual)
    expect("${name} is '${actual}', not '${text}'" actual STREQUAL text)
endfunction()

# refused(<message> <argument>...): exit 2, nothing on standard output,
# the one line and the usage line on standard error.
function(refused message)
    run(COMMAND "${PROGRAM}" ${ARGN} OUTPUT "${out}" ERROR "${err}" STATUS 2)
    expect_text("${out}" "" "standard output of '${ARGN}'")
    expect_text("${err}" "aquifer2d-flow: ${message}\n${usage}" "standard error of '${ARGN}'")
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
    # The stack limit at which /bin/true starts in every run with an 8 KB
    # environment: the kernel puts the environment on the same stack, and
    # where a run's stack begins varies, hence the repeats. 8 KB more of the
    # program's own on the stack fails here in about one run of three.
    string(REPEAT "x" 8192 padding)
    foreach(attempt RANGE 1 20)
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\" --field" "${PROGRAM}"
            OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_stream("${out}" aquifer2d-flow.field "the field")
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\"" "${PROGRAM}"
            OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_stream("${out}" aquifer2d-flow.budget "the budget")
        # The direct solve's scratch is on the heap, however large.
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\" --solver direct --columns 3555"
            "${PROGRAM}" OUTPUT "${out}" ERROR "${err}" STATUS 0)
    endforeach()

elseif(CASE STREQUAL "out_of_memory")
    # Within the limit but beyond what the process may have: said, exit 1,
    # no partial output.
    run(COMMAND sh -c "ulimit -v 200000 && exec \"$0\" --solver direct --refine 25" "${PROGRAM}"
        OUTPUT "${out}" ERROR "${err}" STATUS 1)
    expect_text("${out}" "" "standard output")
    expect_text("${err}" "aquifer2d-flow: out of memory for this section\n" "standard error")

elseif(CASE STREQUAL "help_and_version")
    run(COMMAND "${PROGRAM}" --help OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(READ "${out}" help)
    string(FIND "${help}" "${usage}" at)
    expect("--help does not begin with the usage line" at EQUAL 0)
    expect_text("${err}" "" "standard error of --help")
    run(COMMAND "${PROGRAM}" --version OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_text("${out}" "aquifer2d-flow ${VERSION}\n" "--version")
    # The help's layout: each option's value after it, its help in a column
    # of its own, further lines under the first.
    foreach(line "  --kx X              conductivity along rows (100)"
                 "                      stream function, one line per cell and cell corner"
                 "The solver (--omega, --tolerance, --max-sweeps and --log for sor only):")
        string(FIND "${help}" "\n${line}\n" at)
        expect("--help has no line '${line}'" NOT at EQUAL -1)
    endforeach()
    # The manual page lists the options the help lists, which the program's
    # table of options makes: every name on a tag of its OPTIONS section.
    string(REGEX MATCHALL "\n  --[a-z-]*" listed "${help}")
    string(REPLACE "\n  " "" listed "${listed}")
    list(SORT listed)
    file(READ "${MANUAL}" manual)
    string(REGEX REPLACE ".*\n\\.SH OPTIONS\n" "" manual "${manual}")
    string(REGEX REPLACE "\n\\.SH .*" "" manual "${manual}")
    string(REPLACE "\\-" "-" manual "${manual}")
    string(REGEX MATCHALL "\\.TP\n[^\n]*" tags "${manual}")
    set(documented "")
    foreach(tag IN LISTS tags)
        string(REGEX MATCHALL "--[a-z-]*" names "${tag}")
        list(APPEND documented ${names})
    endforeach()
    list(REMOVE_DUPLICATES documented)
    list(SORT documented)
    expect("the manual page's options '${documented}' are not the help's '${listed}'" documented STREQUAL listed)

elseif(CASE STREQUAL "usage_errors")
    string(ASCII 27 escape)
    string(ASCII 255 high)
    refused("unknown option '--bogus'" --bogus)
    refused("unknown option '-f'" -f)
    refused("unknown option '--field=1'" --field=1)
    refused("unexpected argument 'stray'" stray)
    refused("unexpected argument '-'" -)
    refused("unexpected argument 'x'" --help x)
    refused("unexpected argument '--field'" -- --field)
    refused("--help and --version take no other arguments" --help --field)
    refused("option --field given twice" --field --field)
    refused("option --kx given twice" --kx 1 --kx 2)
    # A value after '=', only for an option that takes one.
    refused("option --kx given twice" --kx=1 --kx 2)
    refused("option --kx: '1e' is not a finite number" --kx=1e)
    refused("option --kx: '' is not a finite number" --kx=)
    refused("option --omega applies to --solver sor only" --solver=direct --omega=1.5)
    refused("unknown option '--help=1'" --help=1)
    refused("unknown option '--bogus=1'" --bogus=1)
    refused("unknown option '-kx=1'" -kx=1)
    refused("--field, --heads and --log exclude each other" --field --heads)
    # Bytes that are not printable, quoted so that the message is one line.
    refused("unexpected argument 'a\\nb'" "a\nb")
    refused("unknown option '-\\033[31mRED'" "-${escape}[31mRED")
    refused("option --relief: '\\377' is not a finite number" --relief "${high}")
    refused("option --kx: 'a\\\\b' is not a finite number" --kx "a\\b")
    # The whole argument a finite number in the C locale's syntax.
    refused("option --kx needs a value" --kx)
    foreach(value "1e" "nan" "inf" "0x10" " 1" "1 " "+1" "1,5" "--1")
        refused("option --kx: '${value}' is not a finite number" --kx "${value}")
    endforeach()
    refused("option --ky: '1e999' is out of the range of a double" --ky 1e999)
    # Whole numbers in range.
    refused("option --columns: '2.5' is not a whole number" --columns 2.5)
    refused("option --rows: '1e3' is not a whole number" --rows 1e3)
    refused("option --columns: '1' is out of range: from 2 to 1000000" --columns 1)
    refused("option --rows: '0' is out of range: from 1 to 1000000" --rows 0)
    refused("option --refine: '-1' is out of range: from 1 to 999999" --refine -1)
    refused("option --columns: '99999999999999999999' is out of range: from 2 to 1000000"
            --columns 99999999999999999999)
    refused("option --max-sweeps: '0' is out of range: from 1 to 2147483647" --max-sweeps 0)
    # What the physics admits.
    refused("option --kx: '0' is not greater than 0" --kx 0)
    refused("option --ky: '-1' is not greater than 0" --ky -1)
    refused("option --refine: '2' is not odd" --refine 2)
    refused("option --omega: '2' is not between 0 and 2" --omega 2)
    refused("option --omega: '0' is not between 0 and 2" --omega 0)
    refused("option --tolerance: '0' is not greater than 0" --tolerance 0)
    refused("option --relief: '-0.1' is negative" --relief -0.1)
    refused("option --wavelength: '0' is not greater than 0" --wavelength 0)
    refused("option --solver: 'lu' is neither 'sor' nor 'direct'" --solver lu)
    refused("option --omega applies to --solver sor only" --omega 1.5 --solver direct)
    refused("option --log applies to --solver sor only" --solver direct --log)
    refused("option --max-sweeps applies to --solver sor only" --max-sweeps 10 --solver direct)
    refused("option --tolerance applies to --solver sor only" --solver direct --tolerance 1e-9)
    # Finite values whose update would overflow.
    foreach(overflow "--kx;1e308" "--ky;1e306;--refine;9" "--top-step;1e306" "--top-step;-1e306"
                     "--columns;100;--rows;1;--kx;1e307;--ky;1e307;--top-step;0;--relief;1;--wavelength;4"
                     "--left-head;1e306" "--right-head;-1e306" "--base-head;1e306"
                     "--recharge;1e300;--left-head;0")
        refused("the conductivities, spacings and heads: the weighted sums of the heads would overflow a double"
                ${overflow})
    endforeach()
    # Finite values whose weights or flows would have fewer bits than a
    # double's, or whose sine's phase would overflow.
    foreach(underflow "--kx;4.9e-324;--ky;4.9e-324" "--ky;1e-300" "--top-step;1e-300"
                      "--kx;1e-300;--ky;1e-300;--top-step;1e8")
        refused("the conductivities, spacings, heads and recharge: the conductances or the flows would fall below a double's precision"
                ${underflow})
    endforeach()
    foreach(solver sor direct)
        refused("--wavelength, --columns, --dx: the water table's sine would run over more than 2^21 radians, beyond the precision of its phase"
                --relief 0.1 --wavelength 1e-310 --solver ${solver})
        refused("--wavelength, --columns, --dx: the water table's sine would run over more than 2^21 radians, beyond the precision of its phase"
                --relief 0.2 --wavelength 1e-13 --solver ${solver})
        # 2 pi 100 / 2^21 = 2.996e-4: just beyond the phase's precision.
        refused("--wavelength, --columns, --dx: the water table's sine would run over more than 2^21 radians, beyond the precision of its phase"
                --relief 0.1 --wavelength 2.99e-4 --solver ${solver})
    endforeach()
    # Too large for the machine, refused before anything is allocated.
    refused("--columns, --rows, --refine: a grid of 999000 x 9490 cells would need 289505.7 MiB, more than the limit of 1024.0 MiB"
            --columns 1000 --refine 999)
    # The direct solver's matrix and factor besides.
    refused("--columns, --rows, --refine: a grid of 3700 x 351 cells would need 1096.8 MiB, more than the limit of 1024.0 MiB"
            --refine 37 --solver direct)

elseif(CASE STREQUAL "site_usage_errors")
    # A layer's or a lens's numbers, each finite, as many as it has, the
    # conductivities greater than 0 and each span from its start to a
    # greater end.
    foreach(layer "1:2:3" "1:2:3:4:5" "0:1:1:1:")
        refused("option --layer: '${layer}' is not TOP:BOTTOM:KX:KZ" --layer "${layer}")
    endforeach()
    refused("option --layer: '' is not TOP:BOTTOM:KX:KZ" --layer=)
    foreach(zone "1:2:0:1:1" "1:2:0:1:1:1:1" "1:2:3:4")
        refused("option --zone: '${zone}' is not LEFT:RIGHT:TOP:BOTTOM:KX:KZ" --zone "${zone}")
    endforeach()
    refused("option --layer: 'a:2:3:4' has 'a', not a finite number" --layer a:2:3:4)
    refused("option --layer: '::1:1' has '', not a finite number" --layer ::1:1)
    refused("option --layer: '0:1:1:1e999' has '1e999', not a finite number" --layer 0:1:1:1e999)
    refused("option --zone: '1:2:0:1:1:nan' has 'nan', not a finite number" --zone 1:2:0:1:1:nan)
    refused("option --zone: '0:inf:0:1:1:1' has 'inf', not a finite number" --zone 0:inf:0:1:1:1)
    refused("option --zone: '0:1:0:1:0x1:1' has '0x1', not a finite number" --zone 0:1:0:1:0x1:1)
    foreach(layer "0:2:0:1" "0:2:1:-1" "0:2:-0:1")
        refused("option --layer: '${layer}' has a conductivity not greater than 0" --layer ${layer})
    endforeach()
    refused("option --zone: '0:9:0:1:1:0' has a conductivity not greater than 0" --zone 0:9:0:1:1:0)
    foreach(layer "2:2:1:1" "3:2:1:1")
        refused("option --layer: '${layer}' spans nothing: each end must exceed its start" --layer ${layer})
    endforeach()
    foreach(zone "5:5:0:1:1:1" "6:5:0:1:1:1" "0:9:1:1:1:1" "0:9:2:1:1:1")
        refused("option --zone: '${zone}' spans nothing: each end must exceed its start" --zone ${zone})
    endforeach()
    # A later one is refused as the first is.
    refused("option --layer: '1:0:1:1' spans nothing: each end must exceed its start"
            --layer 0:1:5:5 --layer 1:0:1:1)
    # The cell's size and the heads and recharge: finite numbers, the sizes
    # greater than 0.
    refused("option --dx: '0' is not greater than 0" --dx 0)
    refused("option --dz: '-1' is not greater than 0" --dz -1)
    refused("option --dx: 'wide' is not a finite number" --dx wide)
    refused("option --left-head: 'x' is not a finite number" --left-head x)
    refused("option --right-head: 'inf' is not a finite number" --right-head inf)
    refused("option --right-head: '1e999' is out of the range of a double" --right-head 1e999)
    refused("option --base-head: '' is not a finite number" --base-head=)
    refused("option --recharge: '0x1' is not a finite number" --recharge 0x1 --left-head 0)
    refused("option --recharge: 'nan' is not a finite number" --recharge nan --left-head 0)
    refused("option --layer needs a value" --layer)
    # Each once, but for the layers and lenses; --kz is --ky by another name.
    refused("option --ky (or --kz) given twice" --ky 1 --kz 2)
    refused("option --ky (or --kz) given twice" --kz 1 --kz 1)
    refused("option --left-head given twice" --left-head 1 --left-head 1)
    refused("option --recharge given twice" --recharge 1 --left-head 0 --recharge 1)
    refused("option --conductivity given twice" --conductivity a --conductivity b)
    refused("option --top-file given twice" --top-file a --top-file a)
    # What does not go together, said before any file is read.
    foreach(recharge "1" "0" "-1e-3")
        refused("--recharge: with no head on a side or the base (--left-head, --right-head, --base-head) the section has no steady state"
                --recharge ${recharge})
    endforeach()
    foreach(rising --top-step --relief --wavelength)
        refused("${rising} applies to the rising top only, not with --recharge"
                --recharge 1e-3 --left-head 0 ${rising} 1)
        refused("${rising} applies to the rising top only, not with --top-file"
                ${rising} 1 --top-file "${WORK_DIR}/missing")
    endforeach()
    refused("--top-file and --recharge exclude each other" --top-file "${WORK_DIR}/missing" --recharge 1 --left-head 0)
    refused("--kx does not apply with --conductivity, which gives every cell's"
            --kx 1 --conductivity "${WORK_DIR}/missing")
    foreach(across --ky --kz)
        refused("--ky (or --kz) does not apply with --conductivity, which gives every cell's"
                ${across} 1 --conductivity "${WORK_DIR}/missing")
    endforeach()
    # Too large a section is refused before its file is read.
    refused("--columns, --rows, --refine: a grid of 999000 x 9490 cells would need 434197.7 MiB, more than the limit of 1024.0 MiB"
            --columns 1000 --refine 999 --conductivity "${WORK_DIR}/missing")

elseif(CASE STREQUAL "site_files")
    # file_refused(<option> <name> <content> <message> [<argument>...]): the
    # file written here, for a section of 3 columns and 2 rows below the
    # top; exit 2, nothing on standard output, one line on standard error
    # that names the file and what is wrong, at which line.
    function(file_refused option name content message)
        set(path "${WORK_DIR}/${name}")
        file(WRITE "${path}" "${content}")
        run(COMMAND ${program} --columns 3 --rows 2 ${option} "${path}" ${ARGN} OUTPUT "${out}" ERROR "${err}"
            STATUS 2)
        expect_text("${out}" "" "standard output of ${option} ${name}")
        expect_text("${err}" "aquifer2d-flow: ${option} '${path}': ${message}\n" "standard error of ${option} ${name}")
    endfunction()
    set(row "1 1 1 1 1 1\n")
    file_refused(--conductivity empty "" "the file has no rows, not the section's 3")
    file_refused(--conductivity comments_only "# kx kz\n\n" "the file has no rows, not the section's 3")
    file_refused(--conductivity too_few_rows "${row}${row}" "line 2: the file ends after 2 of its 3 rows")
    file_refused(--conductivity too_many_rows "${row}${row}${row}\n${row}" "line 5: more than the section's 3 rows")
    file_refused(--conductivity too_few_pairs "${row}1 1 1 1\n${row}" "line 2: the row has 2 of its 3 pairs \"kx kz\"")
    file_refused(--conductivity a_kx_alone "${row}1 1 1 1 1\n${row}"
                 "line 2: the row has 2 of its 3 pairs \"kx kz\" and a kx alone")
    file_refused(--conductivity too_many_pairs "${row}${row}1 1 1 1 1 1 2\n" "line 3: more than the row's 3 pairs: '2'")
    file_refused(--conductivity not_a_number "# kx kz\n${row}\n1 1 x 1 1 1\n${row}" "line 4: 'x' is not a finite number")
    file_refused(--conductivity zero "${row}1 1 1 0 1 1\n${row}" "line 2: '0' is not greater than 0")
    file_refused(--conductivity negative_after_crlf "1 1 1 1 1 1\r\n1 1 1 1 1 1\r\n1 1 1 1 -2 1\r\n"
                 "line 3: '-2' is not greater than 0")
    # Larger than its values could be written in: refused unread.
    string(REPEAT "#" 70000 comment)
    file_refused(--conductivity too_large "${comment}\n${row}${row}${row}" "larger than the 66688 bytes it may hold")

    file_refused(--top-file empty "" "the file has no points; the water table needs at least two")
    file_refused(--top-file one_point "# x head\n0 0\n" "line 2: the water table needs at least two points")
    file_refused(--top-file x_not_increasing "0 0\n2 1\n2 3\n4 1\n" "line 3: x does not increase from the line before")
    file_refused(--top-file x_falling "0 0\r\n2 1\r\n1 3\r\n" "line 3: x does not increase from the line before")
    file_refused(--top-file not_a_number "0 0\n\n4 high\n" "line 3: 'high' is not a finite number")
    file_refused(--top-file x_alone "0 0\n4\n" "line 2: a line needs two numbers, \"x head\"")
    file_refused(--top-file three_numbers "0 0\n4 1 2\n" "line 2: more than \"x head\": '2'")
    # Every column's centre within the table, the refined columns' too.
    file_refused(--top-file short_on_the_left "1.5 0\n4 1\n"
                 "the table runs from x = 1.5 to 4, not over the columns' centres from 1 to 3")
    file_refused(--top-file short_on_the_right "0 0\n2.5 1\n"
                 "the table runs from x = 0 to 2.5, not over the columns' centres from 1 to 3")
    file_refused(--top-file short_of_the_refined_columns "0.7 0\n3.3 1\n"
                 "the table runs from x = 0.7 to 3.3, not over the columns' centres from 0.6666666666666666 to 3.333333333333333"
                 --refine 3)

    # A file that is not there, or not a file.
    foreach(option --conductivity --top-file)
        run(COMMAND ${program} ${option} "${WORK_DIR}/missing" OUTPUT "${out}" ERROR "${err}" STATUS 2)
        expect_text("${err}" "aquifer2d-flow: ${option} '${WORK_DIR}/missing': No such file or directory\n"
                    "standard error of ${option} missing")
        run(COMMAND ${program} ${option} "${WORK_DIR}" OUTPUT "${out}" ERROR "${err}" STATUS 2)
        expect_text("${err}" "aquifer2d-flow: ${option} '${WORK_DIR}': Is a directory\n"
                    "standard error of ${option} a directory")
    endforeach()

    # Read as the layers it writes out: the same bytes as the layers given
    # as options, the file with comments, a blank line and CR LF ends.
    file(WRITE "${WORK_DIR}/layered" "# kx kz, the top row first\r\n1 1 1 1 1 1\r\n\r\n2 0.1 2 0.1 2 0.1\r\n5 3 5 3 5 3")
    run(COMMAND ${program} --columns 3 --rows 2 --solver direct --conductivity "${WORK_DIR}/layered"
        OUTPUT "${WORK_DIR}/from_file" ERROR "${err}" STATUS 0)
    expect_text("${err}" "" "standard error of the layered file")
    run(COMMAND ${program} --columns 3 --rows 2 --solver direct --kx 1 --ky 1 --layer 0.5:1.5:2:0.1
                --layer 1.5:3:5:3 OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(READ "${WORK_DIR}/from_file" from_file)
    file(READ "${out}" from_options)
    expect("the layered file's budget differs from the layers'" from_file STREQUAL from_options)

elseif(CASE STREQUAL "default_section")
    # Every option at its default value: the default bytes, through the
    # fast solve; `--` ends the options.
    set(defaults --kx 100 --ky 1 --columns 100 --rows 9 --refine 1 --top-step 0.0101 --relief 0
                 --wavelength 100 --solver sor --omega 1.8 --tolerance 0.0001 --max-sweeps 1000000)
    run(COMMAND ${program} ${defaults} -- OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.budget "the budget")
    expect_text("${err}" "" "standard error")
    run(COMMAND ${program} --field ${defaults} OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.field "the field")
    # The log is aquifer2d's own, line for line, then the line that says
    # where the sweeps stopped.
    run(COMMAND ${program} --log OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(READ "${out}" log)
    run(COMMAND ${EMULATOR} "${AQUIFER2D}" OUTPUT "${WORK_DIR}/table" ERROR "${err}" STATUS 0)
    file(READ "${err}" progress)
    set(stop "# stopped after sweep 4084: its sum of corrections 9.996798451494815e-05 is below the tolerance 1e-04\n")
    string(LENGTH "${log}" length)
    string(LENGTH "${stop}" stop_length)
    math(EXPR lines_length "${length} - ${stop_length}")
    expect("the log is ${length} bytes, not 4084 lines of 30 and the stop" lines_length EQUAL 122520)
    string(SUBSTRING "${progress}" 0 122520 expected)
    string(SUBSTRING "${log}" 0 122520 lines)
    expect("the log differs from aquifer2d's" lines STREQUAL expected)
    string(SUBSTRING "${log}" 122520 -1 end)
    expect("the log ends with '${end}', not '${stop}'" end STREQUAL stop)

    # A layer or a lens of the default conductivities poses the default
    # section, face for face: its bytes, through the fast solve.
    foreach(same "--layer;0:10:100:1" "--zone;3:7:0:4:100:1" "--layer;-1:0.5:100:1;--kz;1;--dx;1;--dz;1")
        run(COMMAND ${program} ${same} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_stream("${out}" aquifer2d-flow.budget "the budget of '${same}'")
        expect_text("${err}" "" "standard error of '${same}'")
    endforeach()
    run(COMMAND ${program} --field --layer 0:10:100:1 OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.field "the field of --layer 0:10:100:1")

    # Every way of giving a value gives the same run.
    run(COMMAND ${program} --kx=10 --field --solver=direct --rows=4 OUTPUT "${WORK_DIR}/joined" STATUS 0)
    run(COMMAND ${program} --kx 10 --field --solver direct --rows 4 OUTPUT "${out}" STATUS 0)
    file(READ "${WORK_DIR}/joined" joined)
    file(READ "${out}" apart)
    expect("--name=value runs differently from --name value" joined STREQUAL apart)

elseif(CASE STREQUAL "not_converged")
    # The limit on the sweeps reached: the count and the last sum, exit 3, no
    # budget or field; the log shows the sweeps that ran.
    foreach(section "" "--kx;10")
        foreach(output "" "--field" "--heads")
            run(COMMAND ${program} ${section} ${output} --max-sweeps 10 OUTPUT "${out}" ERROR "${err}" STATUS 3)
            expect_text("${out}" "" "standard output of '${section} ${output}'")
            file(READ "${err}" said)
            string(REGEX REPLACE "corrections, [0-9.]+," "corrections, S," said "${said}")
            set(expected "aquifer2d-flow: no convergence in 10 sweeps: the last sum of corrections, S, is not below the tolerance\n")
            expect("message '${said}'" said STREQUAL expected)
        endforeach()
        run(COMMAND ${program} ${section} --log --max-sweeps 10 OUTPUT "${out}" ERROR "${err}" STATUS 3)
        file(STRINGS "${out}" lines)
        list(LENGTH lines count)
        expect("${count} log lines, not 10" count EQUAL 10)
    endforeach()
    # The limit at the last sweep of the fast solve's last group, and one
    # short of it: the run stops at sweep 4084, whose sum is the first below.
    run(COMMAND ${program} --max-sweeps 4084 OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_stream("${out}" aquifer2d-flow.budget "the budget")
    run(COMMAND ${program} --max-sweeps 4083 OUTPUT "${out}" ERROR "${err}" STATUS 3)
    expect_text("${err}" "aquifer2d-flow: no convergence in 4083 sweeps: the last sum of corrections, 0.00010019011259412847, is not below the tolerance\n" "the message at 4083")
    # The fixed problem's tenth sum, as its log prints it.
    run(COMMAND ${program} --max-sweeps 10 ERROR "${err}" STATUS 3)
    expect_text("${err}" "aquifer2d-flow: no convergence in 10 sweeps: the last sum of corrections, 2.3105325197840796, is not below the tolerance\n" "the message")

elseif(CASE STREQUAL "judged_sections")
    # Sweeps that stop on a small sum of corrections far from the solution:
    # said, exit 3, nothing printed, whatever the output.
    # Among them relaxation factors so small that the sweeps hardly move,
    # and a slow mode that the first further sweeps miss, under a top whose
    # flows cancel in IN - OUT.
    foreach(section "--kx;1e8" "--kx;1;--ky;100" "--omega;0.001;--tolerance;0.1" "--kx;1e6;--tolerance;0.01"
                    "--kx;1;--omega;1e-34" "--omega;4.9e-324" "--kx;1e7;--omega;0.5;--top-step;0;--relief;1"
                    "--kx;1e8;--refine;3;--omega;0.5")
        foreach(output "" "--field" "--heads")
            run(COMMAND ${program} ${section} ${output} OUTPUT "${out}" ERROR "${err}" STATUS 3)
            expect_text("${out}" "" "standard output of '${section} ${output}'")
            file(READ "${err}" said)
            expect("message '${said}' of '${section}'" said MATCHES
                   "^(aquifer2d-flow: warning: the relief's local flow systems [^\n]*\n)?aquifer2d-flow: the sweeps stopped after [0-9]+ sweeps?, before the heads converged: (the further sweeps do not contract|the flows through the boundaries may still be off by [^ ]+, against a flow of [^ ]+) \\(--solver direct solves the same equations exactly\\)\n$")
        endforeach()
    endforeach()
    # Its log shows the sweeps that ran, and no line says they stopped.
    run(COMMAND ${program} --kx 1e8 --log OUTPUT "${out}" ERROR "${err}" STATUS 3)
    file(READ "${out}" log)
    expect("the log of a section judged unconverged ends '${log}'" log MATCHES "^IT:   1  Sum\\. of Cor\\.[0-9.]+\n$")
    run(COMMAND ${program} --kx 1e8 ERROR "${err}" STATUS 3)
    file(READ "${err}" said)
    expect("'${said}' not after 1 sweep" said MATCHES "stopped after 1 sweep, ")
    # A conductivity ratio whose plain factorisation leaves the level of
    # the rows off: refined, in balance to rounding. Beyond it the refined
    # solution no longer balances to its rounding, and is refused.
    run(COMMAND ${program} --kx 1e12 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" balance REGEX "^IN - OUT")
    expect("kx 1e12: '${balance}'" balance MATCHES "^IN - OUT +-?0\\.000000000$")
    file(STRINGS "${out}" solved REGEX "^solved by")
    expect("kx 1e12: '${solved}'" solved MATCHES "refined [0-9]+ times?$")
    foreach(kx 1e13 1e14 5e14)
        run(COMMAND ${program} --kx ${kx} --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 1)
        expect_text("${out}" "" "standard output of kx ${kx}")
        file(READ "${err}" said)
        expect("kx ${kx}: '${said}'" said MATCHES
               "^aquifer2d-flow: the direct solution does not balance to its rounding: IN - OUT is [^ ]+, beyond the [^ ]+ that rounding can leave\n$")
    endforeach()
    # Beyond what a double's factorisation can hold apart: refused, exit 1.
    run(COMMAND ${program} --kx 1e16 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 1)
    expect_text("${out}" "" "standard output of kx 1e16")
    expect_text("${err}" "aquifer2d-flow: the direct solver could not factor the system\n" "kx 1e16")
    # Hinges only where the flow is measurable: by antisymmetry one, in the
    # middle, hidden in rounding noise in a long section and in one whose
    # top flow is nearly all at its ends; the last pair of columns counts.
    foreach(section "--columns;5000" "--kx;1;--ky;100")
        run(COMMAND ${program} ${section} --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" hinges REGEX "^hinge line")
        expect("'${section}': '${hinges}'" hinges MATCHES "^hinge line +somewhere in x = [0-9.]+ to [0-9.]+,$")
    endforeach()
    run(COMMAND ${program} --columns 2 --rows 1 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" hinges REGEX "^hinge line")
    expect("'${hinges}'" hinges STREQUAL "hinge line              x = 1.500000, between columns 1 and 2")
    # Flows of any width stay apart from their column numbers.
    run(COMMAND ${program} --kx 1e6 --ky 1e4 --top-step 1 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" columns REGEX "^ +[0-9]+ ")
    list(LENGTH columns count)
    expect("${count} column lines, not 100" count EQUAL 100)
    foreach(column IN LISTS columns)
        expect("column line '${column}'" column MATCHES "^ +[0-9]+ +-?[0-9]+\\.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
    endforeach()
    # A falling top and a wavelength just within the phase's precision are
    # sections like any other.
    foreach(section "--top-step;-0.0101" "--wavelength;3.01e-4")
        run(COMMAND ${program} ${section} --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" hinges REGEX "^hinge line")
        expect("'${section}': '${hinges}'" hinges STREQUAL "hinge line              x = 50.500000, between columns 50 and 51")
    endforeach()
    # The default section solved directly is another solve of it: its budget
    # says so.
    run(COMMAND ${program} --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" solved REGEX "^solved by")
    expect("'${solved}'" solved MATCHES "^solved by +sparse Cholesky factorisation, refined [0-9]+ times?$")
    # Every other section's budget says how it was solved and how near: for
    # the sweeps of --kx 10, the error against the flow of its budget.
    run(COMMAND ${program} --kx 10 OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" lines REGEX "^(solved by|flow error) ")
    string(JOIN " | " lines ${lines})
    set(expected "solved by               584 sweeps, the last contracting by 0.980680 | "
                 "flow error              at most 3.0e-04, 3.8e-02 % of the flow")
    string(JOIN "" expected ${expected})
    expect("--kx 10: '${lines}'" lines STREQUAL expected)
    foreach(solver sor direct)
        run(COMMAND ${program} --kx 10 --solver ${solver} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" lines REGEX "^(solved by|residual|flow error) ")
        list(LENGTH lines count)
        expect("${solver}: '${lines}'" count EQUAL 3)
    endforeach()

elseif(CASE STREQUAL "other_sections")
    # A small refined section, by both solvers: the bare matrix of rows 0..n
    # (4.5 R - 0.5 = 13 solved rows), 60 numbers a line.
    foreach(solver "sor;--tolerance;1e-9" "direct")
        run(COMMAND ${program} --columns 20 --rows 4 --refine 3 --solver ${solver} --heads
            OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_text("${err}" "" "standard error of ${solver}")
        file(STRINGS "${out}" rows)
        list(LENGTH rows count)
        expect("${count} rows of heads, not 14" count EQUAL 14)
        foreach(row IN LISTS rows)
            string(REGEX MATCHALL "[^ ]+" numbers "${row}")
            list(LENGTH numbers width)
            expect("a row of ${width} numbers, not 60" width EQUAL 60)
        endforeach()
        list(GET rows 0 top)
        expect("top row '${top}'" top MATCHES "^-0.0033666666666666")
    endforeach()
    # A hilly water table: every hinge of its local flow systems.
    run(COMMAND ${program} --relief 0.2 --wavelength 20 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" hinges REGEX "^hinge line")
    list(LENGTH hinges count)
    expect("${count} hinge lines, not 11" count EQUAL 11)
    # A level water table: nothing flows, and the direct solution's error,
    # its rounding, is no error against a flow of zero.
    file(WRITE "${WORK_DIR}/level" "0 5\n101 5\n")
    run(COMMAND ${program} --top-file "${WORK_DIR}/level" --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_text("${err}" "" "standard error of a level water table")
    file(STRINGS "${out}" lines REGEX "^(IN - OUT|hinge line) ")
    string(JOIN " | " lines ${lines})
    expect("a level water table: '${lines}'" lines STREQUAL
           "IN - OUT                     0.000000000 | hinge line              none: no column's flow is above the solution's error")

    # warned(<message> <argument>...): solved, and standard error says the
    # one warning, or nothing for an empty message. The relief's local
    # systems decay over wavelength / (2 pi sqrt(kx / kz)) of the cells
    # under the top: 126 / (20 pi) = 2 rows of kx 100, ky 1, 20 of a first
    # row and below isotropic. A layer or a lens that holds no cell's centre:
    # the right end and the bottom excluded, and under a top of recharge,
    # whose face lies at depth 0.5, the row above it no cell.
    function(warned message)
        run(COMMAND ${program} --solver direct ${ARGN} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        if(message STREQUAL "")
            expect_text("${err}" "" "standard error of '${ARGN}'")
        else()
            expect_text("${err}" "aquifer2d-flow: warning: ${message}\n" "standard error of '${ARGN}'")
        endif()
    endfunction()
    warned("the relief's local flow systems decay over a depth of 2, 2 rows of the grid: too few to resolve them (about 3 are needed; --refine)"
           --relief 1 --wavelength 126)
    warned("" --relief 1 --wavelength 126 --layer 0.5:100:1:1)
    warned("--zone 0.6:1:0:5:1:1 holds no cell's centre and changes nothing" --zone 0.6:1:0:5:1:1)
    warned("" --zone 0.6:1.5:0:5:1:1)
    warned("--layer 20:30:1:1 holds no cell's centre and changes nothing" --layer 20:30:1:1)
    warned("--layer 1.5:2:1:1 holds no cell's centre and changes nothing" --layer 1.5:2:1:1)
    warned("" --layer 0:0.5:1:1)
    warned("--layer 0:0.5:1:1 holds no cell's centre and changes nothing" --recharge 0.001 --left-head 0
           --layer 0:0.5:1:1)
    warned("" --recharge 0.001 --left-head 0 --layer 0:1.5:1:1)

elseif(CASE STREQUAL "full_output")
    foreach(arguments "" "--field" "--help")
        run(COMMAND "${PROGRAM}" ${arguments} OUTPUT /dev/full ERROR "${err}" STATUS 1)
        expect_text("${err}" "aquifer2d-flow: write error on standard output: No space left on device\n"
                    "standard error of '${arguments}'")
    endforeach()

    # A run that had failed before its output failed: both said.
    run(COMMAND "${PROGRAM}" --log --max-sweeps 10 OUTPUT /dev/full ERROR "${err}" STATUS 1)
    expect_text("${err}" "aquifer2d-flow: no convergence in 10 sweeps: the last sum of corrections, 2.3105325197840796, is not below the tolerance
aquifer2d-flow: write error on standard output: No space left on device
aquifer2d-flow: exit status 1 for the write error; the run itself had ended with status 3
" "standard error of a failed run")

elseif(CASE STREQUAL "closed_output")
    run(COMMAND sh -c "exec \"$0\" >&-" "${PROGRAM}" ERROR "${err}" STATUS 1)
    expect_text("${err}" "aquifer2d-flow: write error on standard output: Bad file descriptor\n" "standard error")

else()
    message(FATAL_ERROR "unknown case ${CASE}")
endif()
