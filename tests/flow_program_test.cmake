# Runs aquifer2d-flow as a process: its two outputs byte for byte, its
# options, its usage errors and its write errors.
#   cmake -DPROGRAM=<path> -DCASE=<name> -DWORK_DIR=<dir> -P flow_program_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/process_support.cmake")

set(usage "Usage: aquifer2d-flow [--field | --heads | --log | --paths K | --ages]\n                     [--OPTION VALUE]... [--]\n")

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
    # A file is read within the same stack as the section's own options
    # (the sweeps for the table's section, as FFTW's planner for its 100
    # columns takes more).
    file(WRITE "${WORK_DIR}/table" "0 0\n101 1\n")
    file(WRITE "${WORK_DIR}/cells" "1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n")
    foreach(attempt RANGE 1 20)
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\" --field" "${PROGRAM}"
            OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_stream("${out}" aquifer2d-flow.field "the field")
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\"" "${PROGRAM}"
            OUTPUT "${out}" ERROR "${err}" STATUS 0)
        expect_stream("${out}" aquifer2d-flow.budget "the budget")
        # The direct solve's scratch is on the heap, however large: the
        # factorisation's, which a lens takes to, and the transforms', whose
        # planning by FFTW takes a few KiB of stack more, of sizes with
        # many factors and prime.
        run(COMMAND env -i "PADDING=${padding}" sh -c
            "ulimit -s 24 && exec \"$0\" --solver direct --columns 3555 --zone 10.5:20.5:2.5:4.5:50:5"
            "${PROGRAM}" OUTPUT "${out}" ERROR "${err}" STATUS 0)
        foreach(columns 100 4096 8191)
            run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 32 && exec \"$0\" --solver direct --columns $1"
                "${PROGRAM}" ${columns} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        endforeach()
        run(COMMAND env -i "PADDING=${padding}" sh -c "ulimit -s 24 && exec \"$0\" --solver sor --top-file \"$1\""
            "${PROGRAM}" "${WORK_DIR}/table" OUTPUT "${out}" ERROR "${err}" STATUS 0)
        run(COMMAND env -i "PADDING=${padding}" sh -c
            "ulimit -s 24 && exec \"$0\" --columns 4 --rows 2 --left-head 0 --conductivity \"$1\""
            "${PROGRAM}" "${WORK_DIR}/cells" OUTPUT "${out}" ERROR "${err}" STATUS 0)
    endforeach()

elseif(CASE STREQUAL "out_of_memory")
    # Within the limit but beyond what the process may have: said, exit 1,
    # no partial output. The lens keeps the factorisation.
    run(COMMAND sh -c "ulimit -v 200000 && exec \"$0\" --solver direct --refine 25 --zone 49.5:50.5:3.5:4.5:100:2"
        "${PROGRAM}" OUTPUT "${out}" ERROR "${err}" STATUS 1)
    expect_text("${out}" "" "standard output")
    expect_text("${err}" "aquifer2d-flow: out of memory for this section\n" "standard error")
    if(TRANSFORMS)
        # Just below the least limit a transform section solves under, FFTW
        # plans and transforms beside the solve's buffers, and its allocator
        # aborts where it finds no memory: every limit there is said or
        # solved, never a signal. Closed sides and a head on one, the column
        # count a prime, which FFTW's plans take the most memory for.
        foreach(sides "" "--right-head;1")
            set(section --solver direct --columns 19997 --rows 20 --kx 1 --kz 1 ${sides})
            set(limited sh -c "ulimit -v \"$1\" && shift && exec \"$0\" \"$@\"" "${PROGRAM}")
            run(COMMAND ${PROGRAM} ${section} OUTPUT "${out}" ERROR "${err}" STATUS 0)
            file(MD5 "${out}" solved)
            # The least limit in KB that the run solves under, to 100 KB.
            set(low 10000)
            set(high 1000000)
            math(EXPR gap "${high} - ${low}")
            while(gap GREATER 100)
                math(EXPR middle "(${low} + ${high}) / 2")
                execute_process(COMMAND ${limited} ${middle} ${section} OUTPUT_QUIET ERROR_QUIET
                    TIMEOUT ${TIMEOUT} RESULT_VARIABLE status)
                if(status STREQUAL "0")
                    set(high ${middle})
                else()
                    set(low ${middle})
                endif()
                math(EXPR gap "${high} - ${low}")
            endwhile()
            expect("'${section}' solves under no limit up to 1000000 KB" high LESS 1000000)
            math(EXPR from "${high} - 4000")
            foreach(limit RANGE ${from} ${high} 100)
                execute_process(COMMAND ${limited} ${limit} ${section} OUTPUT_FILE "${out}" ERROR_FILE "${err}"
                    TIMEOUT ${TIMEOUT} RESULT_VARIABLE status)
                file(READ "${err}" said)
                file(MD5 "${out}" printed)
                set(fine FALSE)
                if(status STREQUAL "0" AND said STREQUAL "" AND printed STREQUAL solved)
                    set(fine TRUE)
                elseif(status STREQUAL "1" AND said STREQUAL "aquifer2d-flow: out of memory for this section\n")
                    file(SIZE "${out}" printed_size)
                    if(printed_size EQUAL 0)
                        set(fine TRUE)
                    endif()
                endif()
                expect("'${section}' under ${limit} KB: exit status ${status}, standard error '${said}'" fine)
            endforeach()
        endforeach()
    endif()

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
    refused("--field, --heads, --log and --paths or --ages exclude each other" --field --heads)
    # The paths and ages: one output, its particles counted by --paths, and
    # the porosity that their times need and nothing else takes.
    foreach(outputs "--paths;3;--field" "--log;--ages" "--ages;--paths;4;--heads" "--paths;3;--paths;4")
        if(outputs MATCHES "--paths;3;--paths")
            refused("option --paths given twice" --porosity 0.3 ${outputs})
        else()
            refused("--field, --heads, --log and --paths or --ages exclude each other" --porosity 0.3 ${outputs})
        endif()
    endforeach()
    foreach(output "--paths;3" "--ages" "--ages;--paths;3")
        refused("--paths and --ages report times: they need the effective porosity, --porosity N" ${output})
    endforeach()
    foreach(output "" "--field" "--heads")
        refused("option --porosity applies to --paths and --ages only" ${output} --porosity 0.3)
    endforeach()
    foreach(value 0 -0.1 1.0000001 2)
        refused("option --porosity: '${value}' is not greater than 0 and at most 1" --ages --porosity ${value})
    endforeach()
    refused("option --porosity: 'nan' is not a finite number" --ages --porosity nan)
    refused("option --paths: '0' is out of range: from 1 to 1000000" --paths 0 --porosity 0.3)
    refused("option --paths: '1000001' is out of range: from 1 to 1000000" --paths 1000001 --porosity 0.3)
    refused("unknown option '--ages=1'" --ages=1 --porosity 0.3)
    # Cells whose water's speed would leave a double's range, by their size
    # or the porosity, or whose slowest water would move below a normal
    # double's speed; the same sections are solved for the other outputs.
    foreach(section "--dx;1e-200;--dz;1e-200;--porosity;0.3" "--dx;1e-150;--dz;1e-150;--porosity;1e-300"
                    "--dx;1e160;--dz;1e160;--wavelength;1e170;--porosity;0.3"
                    "--solver;direct;--kx;1e-100;--ky;1e-100;--top-step;1e-100;--porosity;1;--dx;1e110;--dz;1e110"
                    "--solver;direct;--kx;1e-100;--ky;1e-100;--top-step;1e-100;--porosity;1;--dx;1e106;--dz;1e106")
        refused("--dx, --dz, --refine, --porosity: the water's speed or travel time in cells of this size, or the ages' porous area, would leave a double's range"
                --paths 2 ${section})
    endforeach()
    # And for the ages, whose porosity times the swept area would fall below
    # a normal double, or whose swept area would overflow; the paths, which
    # print neither, are traced.
    foreach(section "--dx;1e-100;--dz;1e-100;--porosity;1e-200" "--dx;1e-150;--dz;1e-150;--porosity;1e-30"
                    "--dx;6e153;--dz;6e153;--porosity;1")
        refused("--dx, --dz, --refine, --porosity: the water's speed or travel time in cells of this size, or the ages' porous area, would leave a double's range"
                --ages ${section})
        run(COMMAND ${program} --paths 2 ${section} OUTPUT "${out}" ERROR "${err}" STATUS 0)
    endforeach()
    # Flows that the options alone cannot tell too slow to time, from a tiny
    # recharge over wide cells or a water table raised far outside the
    # section: once solved, the times through them would overflow, and
    # neither the paths nor the ages are printed.
    file(WRITE "${WORK_DIR}/far_table" "-1e300 1e15\n0 0\n3.3666666666666666e+154 1\n")
    foreach(section "--recharge;1e-296;--right-head;0;--dx;1e14;--dz;1e14"
                    "--recharge;1e-250;--right-head;0;--dx;1e60;--dz;1e60"
                    "--top-file;${WORK_DIR}/far_table;--dx;3.3333333333333333e+152;--dz;3.3333333333333333e+152;--kx;1;--ky;1")
        foreach(output "--paths;3" "--ages")
            run(COMMAND ${program} ${output} --porosity 1 ${section} OUTPUT "${out}" ERROR "${err}" STATUS 1)
            expect_text("${err}" "aquifer2d-flow: the water's travel times through these flows would leave a double's range, and are not printed\n"
                        "standard error of ${output} on ${section}")
            expect_text("${out}" "" "standard output of ${output} on ${section}")
        endforeach()
    endforeach()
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
    # Too large for the machine, refused before anything is allocated: by
    # the sweeps' need, and without --solver by the direct solve's, which
    # then runs.
    refused("--columns, --rows, --refine: a grid of 999000 x 9490 cells would need 289505.7 MiB, more than the limit of 1024.0 MiB"
            --columns 1000 --refine 999 --solver sor)
    refused("--columns, --rows, --refine: a grid of 999000 x 9490 cells would need 579077.8 MiB, more than the limit of 1024.0 MiB"
            --columns 1000 --refine 999)
    # The factorisation's matrix and factor besides, for a section with a
    # lens; the transforms' modes and pivots, for one of layers. A solver
    # the run chose itself says what the sweeps would need, where they fit.
    refused("--columns, --rows, --refine: a grid of 3700 x 351 cells would need 1116.7 MiB, more than the limit of 1024.0 MiB"
            --refine 37 --solver direct --zone 49.5:50.5:3.5:4.5:100:2)
    refused("--columns, --rows, --refine: a grid of 3700 x 351 cells would need 1116.7 MiB, more than the limit of 1024.0 MiB (--solver sor would need 60.3 MiB)"
            --refine 37 --zone 49.5:50.5:3.5:4.5:100:2)
    if(TRANSFORMS)
        refused("--columns, --rows, --refine: a grid of 15100 x 1434 cells would need 1665.1 MiB, more than the limit of 1024.0 MiB"
                --refine 151 --solver direct --layer 0:4:10:1)
    endif()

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
            --columns 1000 --refine 999 --conductivity "${WORK_DIR}/missing" --solver sor)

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
                 "the table runs from x = 1.5 to 4, not over the columns' centres from 1 to 3 (a table that reaches the sides serves every --refine)")
    file_refused(--top-file short_on_the_right "0 0\n2.5 1\n"
                 "the table runs from x = 0 to 2.5, not over the columns' centres from 1 to 3 (a table that reaches the sides serves every --refine)")
    file_refused(--top-file short_of_the_refined_columns "0.7 0\n3.3 1\n"
                 "the table runs from x = 0.7 to 3.3, not over the columns' centres from 0.6666666666666666 to 3.333333333333333 (a table that reaches the sides serves every --refine)"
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
    foreach(same "--layer;0:10:100:1" "--zone;2.5:6.5:0:3.5:100:1" "--layer;-1:0.5:100:1;--kz;1;--dx;1;--dz;1")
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
            run(COMMAND ${program} --solver sor ${section} ${output} OUTPUT "${out}" ERROR "${err}" STATUS 3)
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
    run(COMMAND ${program} --kx 1e8 --solver sor ERROR "${err}" STATUS 3)
    file(READ "${err}" said)
    expect("'${said}' not after 1 sweep" said MATCHES "stopped after 1 sweep, ")
    # A conductivity ratio whose plain factorisation leaves the level of
    # the rows off: refined, in balance to rounding. Beyond it the refined
    # solution no longer balances to its rounding, and is refused. A lens,
    # one cell of another kz, keeps the factorisation.
    set(lens 49.5:50.5:3.5:4.5)
    run(COMMAND ${program} --kx 1e11 --zone ${lens}:1e11:2 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" balance REGEX "^IN - OUT")
    expect("kx 1e11: '${balance}'" balance MATCHES "^IN - OUT +-?0\\.000000000$")
    file(STRINGS "${out}" solved REGEX "^solved by")
    expect("kx 1e11: '${solved}'" solved MATCHES "^solved by +sparse Cholesky factorisation, refined [0-9]+ times?$")
    foreach(kx 1e12 1e13 1e14)
        run(COMMAND ${program} --kx ${kx} --zone ${lens}:${kx}:2 --solver direct OUTPUT "${out}" ERROR "${err}"
            STATUS 1)
        expect_text("${out}" "" "standard output of kx ${kx}")
        file(READ "${err}" said)
        expect("kx ${kx}: '${said}'" said MATCHES
               "^aquifer2d-flow: the direct solution( does not balance to its rounding: IN - OUT is [^ ]+, beyond the [^ ]+ that rounding can leave|'s flows may be off by [^ ]+, more than 1 % of the flow, [^ ]+)\n$")
    endforeach()
    # Beyond what a double's factorisation can hold apart: refused, exit 1.
    run(COMMAND ${program} --kx 1e16 --zone ${lens}:1e16:2 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 1)
    expect_text("${out}" "" "standard output of kx 1e16")
    expect_text("${err}" "aquifer2d-flow: the direct solver could not factor the system\n" "kx 1e16")
    # Without the lens the transforms along the rows keep each row's level
    # in a mode of its own: in balance to rounding at any of these ratios.
    foreach(kx 1e12 1e14 1e16)
        if(NOT TRANSFORMS)
            break()
        endif()
        run(COMMAND ${program} --kx ${kx} --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" balance REGEX "^IN - OUT")
        expect("kx ${kx}: '${balance}'" balance MATCHES "^IN - OUT +-?0\\.000000000$")
    endforeach()
    # Where the heads' rounding alone leaves more than a share of the flow,
    # no flow printed could be trusted, whatever the solver or the output:
    # conductances too far apart for the flow through the stiff layer to be
    # told from rounding, a conductivity ratio of 1e20, and rivers' heads
    # too large beside their differences. Through a section whose heads are
    # all the same nothing flows, and its rounding is no error.
    foreach(section "--columns;10;--rows;4;--kx;1;--kz;1;--top-step;0;--base-head;1;--layer;2.5:10:1e16:1e16"
                    "--columns;10;--rows;4;--kx;1;--kz;1;--recharge;0;--left-head;0;--right-head;1;--zone;5.5:11:-1:100:5e15:5e15"
                    "--kx;1e-10;--kz;1e10"
                    "--rows;14;--dx;10;--dz;2;--kx;30;--kz;3;--recharge;0.0005;--left-head;1e14;--right-head;1e14")
        foreach(output "" "--heads" "--paths;5;--porosity;0.3")
            run(COMMAND ${program} ${section} ${output} OUTPUT "${out}" ERROR "${err}" STATUS 1)
            expect_text("${out}" "" "standard output of '${section} ${output}'")
            file(READ "${err}" said)
            expect("message '${said}' of '${section} ${output}'" said MATCHES
                   "aquifer2d-flow: the flows may be off by [^ ]+, against a flow of [^ ]+: the rounding of the heads in doubles alone leaves [^ ]+ \\(conductances too far apart, or heads too large beside their differences\\)\n$")
        endforeach()
    endforeach()
    foreach(section "--top-step;0;--left-head;0;--base-head;0" "--top-step;0;--kx;1e16;--refine;3"
                    "--recharge;0;--left-head;2;--right-head;2;--layer;3:6:1e16:1")
        run(COMMAND ${program} ${section} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" balance REGEX "^IN - OUT")
        expect("'${section}': '${balance}'" balance STREQUAL "IN - OUT                     0.000000000")
    endforeach()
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
    # says so. The direct solve takes the transform that the sides ask for
    # where the conductivities depend on depth only (in a build with FFTW),
    # the factorisation elsewhere, and names it.
    foreach(case "cosine;" "sine;--left-head;0;--right-head;0.5" "quarter-wave cosine;--right-head;0"
                 "quarter-wave sine;--left-head;1;--recharge;0.001;--layer;2:5:1:0.1")
        if(NOT TRANSFORMS)
            break()
        endif()
        list(POP_FRONT case transform)
        run(COMMAND ${program} --solver direct ${case} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" lines REGEX "^(solved by|  +a tridiagonal)")
        string(JOIN " | " lines ${lines})
        expect("'${case}': '${lines}'" lines MATCHES
               "^solved by +${transform} transform along the rows, [|] +a tridiagonal solve per mode, refined [0-9]+ times?$")
    endforeach()
    foreach(section "--zone;10:20:2:4:1:1" "--layer;2:5:1:0.1;--zone;0:99.5:5:20:1:2")
        run(COMMAND ${program} --solver direct ${section} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" solved REGEX "^solved by")
        expect("'${section}': '${solved}'" solved MATCHES "^solved by +sparse Cholesky factorisation, refined [0-9]+ times?$")
    endforeach()
    # A section whose factor the limit refuses, solved by the transforms.
    if(TRANSFORMS)
        run(COMMAND ${program} --refine 37 --solver direct OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" solved REGEX "^solved by")
        expect("refine 37: '${solved}'" solved MATCHES "^solved by +cosine transform along the rows,$")
    endif()
    # Every other section's budget says how it was solved and how near: for
    # the sweeps of --kx 10, the error against the flow of its budget.
    run(COMMAND ${program} --kx 10 --solver sor OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" lines REGEX "^(solved by|flow error) ")
    string(JOIN " | " lines ${lines})
    set(expected "solved by               584 sweeps, the last contracting by 0.980680 | "
                 "flow error              at most 3.0e-04, 3.8e-02 % of the flow")
    string(JOIN "" expected ${expected})
    expect("--kx 10: '${lines}'" lines STREQUAL expected)
    # Without --solver, another section is solved exactly, unless an option
    # of the sweeps asks for them; --log shows them sweep by sweep.
    foreach(case "exactly;" "by sweeps;--omega;1.8" "by sweeps;--tolerance;1e-4" "by sweeps;--max-sweeps;100000")
        list(POP_FRONT case how)
        run(COMMAND ${program} --kx 10 ${case} OUTPUT "${out}" ERROR "${err}" STATUS 0)
        file(STRINGS "${out}" solved REGEX "^solved by")
        if(how STREQUAL "exactly")
            expect("--kx 10 '${case}' is not solved ${how}: '${solved}'" solved MATCHES "^solved by +[a-z -]+(transform|factorisation)")
        else()
            expect("--kx 10 '${case}' is not solved ${how}: '${solved}'" solved MATCHES "^solved by +584 sweeps,")
        endif()
    endforeach()
    run(COMMAND ${program} --kx 10 --log OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(STRINGS "${out}" stop REGEX "^# stopped")
    expect("--kx 10 --log: '${stop}'" stop MATCHES "^# stopped after sweep 584: ")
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
    warned("" --zone 0.6:1.5:0:5.5:1:1)
    warned("--zone 0.6:1.5:0:5:1:1 has an edge on a line of cells' centres, which moves with --refine; an edge halfway between centres stays"
           --zone 0.6:1.5:0:5:1:1)
    # On a centre to the rounding of decimal spacings, whose multiples round
    # off the decimal: 0.3 is column 3's centre at dx = 0.1, 0.35 a face.
    warned("--zone 0.3:50:-1:100:5:5 has an edge on a line of cells' centres, which moves with --refine; an edge halfway between centres stays"
           --dx 0.1 --dz 0.1 --kx 1 --kz 1 --zone 0.3:50:-1:100:5:5)
    warned("--layer 0.7:2.5:1:1 has an edge on a line of cells' centres, which moves with --refine; an edge halfway between centres stays"
           --dz 0.1 --layer 0.7:2.5:1:1)
    warned("" --dx 0.1 --dz 0.1 --kx 1 --kz 1 --zone 0.35:50.05:-1:100:5:5)
    warned("--layer 20:30:1:1 holds no cell's centre and changes nothing" --layer 20:30:1:1)
    warned("--layer 1.5:2:1:1 holds no cell's centre and changes nothing" --layer 1.5:2:1:1)
    warned("" --layer 0:0.5:1:1)
    warned("--layer 0:0.5:1:1 holds no cell's centre and changes nothing" --recharge 0.001 --left-head 0
           --layer 0:0.5:1:1)
    warned("" --recharge 0.001 --left-head 0 --layer 0:1.5:1:1)

elseif(CASE STREQUAL "paths_and_ages")
    # paths_of(<output file> <count> <boundaries>): the file holds the
    # header and <count> paths, each a start at time 0 and crossings at
    # times that grow, the last line naming the boundary it left through,
    # one of <boundaries>, and a blank line after each.
    function(paths_of path count boundaries)
        file(STRINGS "${path}" header REGEX "^#")
        string(JOIN "|" header ${header})
        expect("'${header}' begins the paths" header MATCHES "^# aquifer2d-flow --paths[|]")
        expect("the header '${header}' has no '# particles ${count}'" header MATCHES "[|]# particles ${count}[|]")
        expect("'${header}' ends the header" header MATCHES "[|]# path x depth time boundary$")
        file(READ "${path}" text)
        string(REGEX REPLACE "^#[^\n]*\n(#[^\n]*\n)*" "" text "${text}")
        string(REGEX MATCHALL "[^\n]+\n\n" ends "${text}")
        list(LENGTH ends paths)
        expect("${paths} paths, not ${count}" paths EQUAL count)
        string(REPLACE "\n" ";" lines "${text}")
        set(path_number 1)
        set(previous "")
        foreach(line IN LISTS lines)
            if(line STREQUAL "")
                math(EXPR path_number "${path_number} + 1")
                set(previous "")
                continue()
            endif()
            string(REGEX MATCH "^${path_number} [-0-9.e]+ [-0-9.e]+ ([-0-9.e]+)( (${boundaries}))?$" matched
                   "${line}")
            expect("'${line}' is not a line of path ${path_number}" matched MATCHES ".")
            set(time "${CMAKE_MATCH_1}")
            if(previous STREQUAL "")
                expect("path ${path_number} starts at '${time}', not 0" time STREQUAL "0")
            else()
                # Times grow along a path (or, at a corner, stay).
                expect("path ${path_number}: '${time}' after '${previous}'" NOT time LESS previous)
            endif()
            set(previous "${time}")
        endforeach()
        string(REGEX MATCHALL "[a-z]+\n\n" named "${text}")
        list(LENGTH named named_count)
        expect("${named_count} paths of ${count} name their boundary" named_count EQUAL count)
    endfunction()

    # The default section, by the sweeps' fast solve and by the direct
    # solver; the same section posed another way prints the same bytes.
    run(COMMAND ${program} --paths 5 --porosity 0.3 OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_text("${err}" "" "standard error")
    paths_of("${out}" 5 top)
    file(READ "${out}" default_paths)
    run(COMMAND ${program} --porosity=0.3 --layer 0:10:100:1 --paths=5 OUTPUT "${out}" STATUS 0)
    file(READ "${out}" layered_paths)
    expect("the default section posed by a layer has other paths" default_paths STREQUAL layered_paths)
    run(COMMAND ${program} --paths 5 --porosity 0.3 --solver direct OUTPUT "${out}" STATUS 0)
    paths_of("${out}" 5 top)
    # Every kind of section: recharge leaving through a side head, a base
    # head, uniform flow from one side to the other, a hilly layered top;
    # each with the boundaries its paths may leave through.
    set(sections "--recharge 0.001 --right-head 0" "--base-head 0.2" "--recharge 0 --left-head 1 --right-head 0"
                 "--relief 0.2 --wavelength 20 --layer 3:6:1000:10 --zone 30:60:1:3:1:0.01")
    set(boundaries right "top|base" right top)
    foreach(k RANGE 3)
        list(GET sections ${k} section)
        list(GET boundaries ${k} leaving)
        separate_arguments(section)
        run(COMMAND ${program} ${section} --paths 7 --porosity 0.3 --solver direct OUTPUT "${out}" ERROR "${err}"
            STATUS 0)
        paths_of("${out}" 7 "${leaving}")
    endforeach()
    # Uniform flow's time, 30 = 0.3 100 / 1, the porosity times the length
    # over the Darcy flux, to rounding.
    run(COMMAND ${program} --recharge 0 --left-head 1 --right-head 0 --paths 3 --porosity 0.3 --solver direct
        OUTPUT "${out}" STATUS 0)
    file(STRINGS "${out}" exits REGEX "right$")
    list(LENGTH exits count)
    expect("${count} exits through the right side, not 3" count EQUAL 3)
    foreach(exit IN LISTS exits)
        expect("uniform flow's exit '${exit}' not at 30" exit MATCHES " (30|29\\.99999999999[0-9]*|30\\.0000000000[0-9]*) right$")
    endforeach()
    # Where nothing flows, no particle starts.
    run(COMMAND ${program} --top-step 0 --paths 3 --porosity 0.3 OUTPUT "${out}" STATUS 0)
    paths_of("${out}" 0 top)

    # The ages: the distribution's figures, the mean beside the identity's,
    # a cell's age per line for the 900 cells, then a line per particle.
    run(COMMAND ${program} --ages --porosity 0.3 --paths 1000 OUTPUT "${out}" ERROR "${err}" STATUS 0)
    expect_text("${err}" "" "standard error")
    file(STRINGS "${out}" header REGEX "^# ")
    string(JOIN "|" header ${header})
    string(REGEX MATCH
           "[|]# particles 1000[|]# inflow [0-9.]+[|]# stagnated 0[|]# swept_area 900[|]# mean_travel_time ([0-9.]+)[|]# porosity_area_over_flow ([0-9.]+)[|]# median_travel_time [0-9.]+[|]# travel_time_10 [0-9.]+[|]# travel_time_90 [0-9.]+[|]# column row x depth age[|]# particle x depth exit_x exit_depth travel_time boundary$"
           matched "${header}")
    expect("the header of the ages, '${header}'" matched MATCHES ".")
    # The mean and the identity's figure both within a thousandth of 83.11:
    # the sweeps' heads leave some 4e-4 of the flow unbalanced, and 1,000
    # particles miss 6e-4 of the mean.
    set(mean ${CMAKE_MATCH_1})
    set(identity ${CMAKE_MATCH_2})
    foreach(figure mean identity)
        expect("the ${figure} ${${figure}} is not 83.11 to a thousandth" ${figure} GREATER 83.03 AND ${figure} LESS 83.19)
    endforeach()
    file(STRINGS "${out}" cells REGEX "^[0-9]+ [0-9]+ [0-9.]+ [0-9.]+ [0-9.e+]+$")
    list(LENGTH cells count)
    expect("${count} cells' ages, not 900" count EQUAL 900)
    file(STRINGS "${out}" trips REGEX "^[0-9]+ [-0-9.e]+ [-0-9.e]+ [-0-9.e]+ [-0-9.e]+ [0-9.e+]+ (top|left|right|base)$")
    list(LENGTH trips count)
    expect("${count} particles, not 1000" count EQUAL 1000)
    run(COMMAND ${program} --ages --porosity 0.3 --solver direct --columns 10 --rows 2 OUTPUT "${out}" STATUS 0)
    file(STRINGS "${out}" trips REGEX " (top|left|right|base|stagnation)$")
    list(LENGTH trips count)
    expect("${count} particles, not 10000 without --paths" count EQUAL 10000)

    # Where the paths and the ages place their points, under a top of
    # recharge and under prescribed heads, unrefined and refined: a path
    # enters through the top face, at 0.5 dz under a top of recharge and
    # 0.5 dz / R under the prescribed top row, and leaves through the base at
    # (rows + 0.5) dz, 1.5 here; each cell's age stands where --field puts
    # the same cell.
    set(tops "--recharge 0.01 --base-head 0" "--base-head -1")
    set(entries_1 0.5 0.5)
    set(entries_3 0.5 0.16666666666666666)
    foreach(refine 1 3)
        foreach(k RANGE 1)
            list(GET tops ${k} section)
            list(GET entries_${refine} ${k} entry)
            string(APPEND section " --refine ${refine} --columns 2 --rows 1 --solver direct")
            set(name "${section}")
            separate_arguments(section)
            string(REPLACE "." "[.]" entry_pattern "${entry}")
            run(COMMAND ${program} ${section} --paths 2 --porosity 0.3 OUTPUT "${out}" STATUS 0)
            paths_of("${out}" 2 base)
            file(STRINGS "${out}" starts REGEX "^[0-9]+ [^ ]+ [^ ]+ 0$")
            file(STRINGS "${out}" exits REGEX " base$")
            foreach(line IN LISTS starts)
                expect("'${name}': the path's start '${line}' not at depth ${entry}" line MATCHES
                       "^[0-9]+ [^ ]+ ${entry_pattern} 0$")
            endforeach()
            foreach(line IN LISTS exits)
                expect("'${name}': the path's exit '${line}' not at depth 1.5" line MATCHES
                       "^[0-9]+ [^ ]+ 1[.]5 [^ ]+ base$")
            endforeach()

            run(COMMAND ${program} ${section} --field OUTPUT "${out}" STATUS 0)
            file(READ "${out}" field)
            run(COMMAND ${program} ${section} --ages --paths 2 --porosity 0.3 OUTPUT "${out}" STATUS 0)
            file(STRINGS "${out}" trips REGEX " base$")
            list(LENGTH trips count)
            expect("'${name}': ${count} particles leave through the base, not 2" count EQUAL 2)
            foreach(line IN LISTS trips)
                expect("'${name}': the particle '${line}' not from depth ${entry} to 1.5" line MATCHES
                       "^[0-9]+ [^ ]+ ${entry_pattern} [^ ]+ 1[.]5 [^ ]+ base$")
            endforeach()
            file(STRINGS "${out}" cells REGEX "^[0-9]+ [0-9]+ [^ ]+ [^ ]+ [^ ]+$")
            list(LENGTH cells count)
            expect("'${name}': no cells' ages" count GREATER 0)
            foreach(line IN LISTS cells)
                string(REGEX REPLACE " [^ ]+$" " " place "${line}")
                string(FIND "${field}" "\n${place}" at)
                expect("'${name}': the age '${line}' not where --field puts its cell" NOT at EQUAL -1)
            endforeach()
        endforeach()
    endforeach()

elseif(CASE STREQUAL "terminal")
    # Standard error on a terminal: sweeps that run past a second show their
    # progress there on one line, rewritten in place at a modest rate and
    # cleared when they stop; then, after this many sweeps, the timed hint.
    # Redirected, the same run writes the same standard output and only the
    # hint. The sections take seconds natively, a minute or more under the
    # sanitizers.
    find_terminal(script_command)
    set(TIMEOUT 100)
    set(signal_number_INT 2)
    set(signal_number_TERM 15)
    set(signal_number_HUP 1)
    set(long --rows 40 --solver sor)
    string(JOIN " " shown ${long})
    run(COMMAND "${script_command}" -qec "exec \"${PROGRAM}\" ${shown} > \"${WORK_DIR}/on_terminal\"" /dev/null
        OUTPUT "${WORK_DIR}/screen" STATUS 0)
    file(READ "${WORK_DIR}/screen" screen)
    set(hint "aquifer2d-flow: --solver direct solves these equations exactly, here in [0-9.e-]+ s: [0-9.]+ times as fast as the sweeps' [0-9.]+ s")
    set(progress_line "\raquifer2d-flow: sweep ([0-9]+), sum [0-9.e+-]+, tolerance 0\\.0001, ([0-9]+)\\.([0-9]) s *")
    expect("the screen '${screen}' is not progress lines, their clearing and the hint"
           screen MATCHES "^(${progress_line})+\r +\r${hint}\r?\n$")
    # Sweeps and times that grow, no two lines within a fifth of a second.
    string(REGEX MATCHALL "${progress_line}" lines "${screen}")
    set(last_sweep 0)
    set(last_tenths 0)
    foreach(line IN LISTS lines)
        string(REGEX MATCH "${progress_line}" parts "${line}")
        math(EXPR tenths "${CMAKE_MATCH_2} * 10 + ${CMAKE_MATCH_3}")
        math(EXPR next_tenths "${last_tenths} + 2")
        expect("'${line}' at no later sweep than ${last_sweep}" CMAKE_MATCH_1 GREATER last_sweep)
        expect("'${line}' within a fifth of a second of the line before" tenths GREATER_EQUAL next_tenths OR last_tenths EQUAL 0)
        expect("'${line}' before the first second" tenths GREATER_EQUAL 10)
        set(last_sweep ${CMAKE_MATCH_1})
        set(last_tenths ${tenths})
    endforeach()
    run(COMMAND ${program} ${long} OUTPUT "${out}" ERROR "${err}" STATUS 0)
    file(READ "${out}" redirected)
    file(READ "${WORK_DIR}/on_terminal" on_terminal)
    expect("the budget differs with standard error on a terminal" redirected STREQUAL on_terminal)
    file(READ "${err}" said)
    expect("redirected standard error '${said}' is not the hint alone" said MATCHES "^${hint}\n$")
    # The ratio with one decimal below ten, none from ten on.
    string(REGEX MATCH " ([0-9.]+) times as fast" ratio_text "${said}")
    set(ratio "${CMAKE_MATCH_1}")
    if(ratio MATCHES "^[0-9]+\\.[0-9]$")
        expect("the hint's ratio ${ratio} has a decimal from ten on" ratio LESS 10)
    else()
        expect("the hint's ratio ${ratio} is not a whole number from ten on" ratio MATCHES "^[0-9]+$" AND ratio GREATER_EQUAL 10)
    endif()
    # A log that goes elsewhere than the terminal leaves standard error to
    # the progress line; the log studies the sweeps, and takes no hint of
    # the direct solver, which does not print it.
    run(COMMAND "${script_command}" -qec "\"${PROGRAM}\" ${shown} --log | tail -n 1 > \"${WORK_DIR}/log_end\"" /dev/null
        OUTPUT "${WORK_DIR}/screen" STATUS 0)
    file(READ "${WORK_DIR}/screen" screen)
    expect("the screen '${screen}' of a log piped elsewhere is not progress lines and their clearing"
           screen MATCHES "^(${progress_line})+\r +\r?$") # file(READ) drops a last carriage return
    file(READ "${WORK_DIR}/log_end" log_end)
    expect("the piped log ends in '${log_end}'" log_end MATCHES "^# stopped after sweep [0-9]+: [^\n]*\n$")
    # Sweeps ended by a signal once the line shows: the line cleared, and
    # the process ended by the signal as before (timeout's status 128 + its
    # number), not glued to the status that follows. Sweeps of half a
    # minute natively, ended after three seconds.
    foreach(signal INT TERM HUP)
        run(COMMAND "${script_command}" -qec
            "timeout --preserve-status -s ${signal} 3 \"${PROGRAM}\" --refine 5 --solver sor > /dev/null; echo \"status $?\""
            /dev/null OUTPUT "${WORK_DIR}/screen" STATUS 0)
        file(READ "${WORK_DIR}/screen" screen)
        math(EXPR status "128 + ${signal_number_${signal}}")
        expect("the screen '${screen}' of sweeps ended by SIG${signal} is not progress lines, their clearing and status ${status}"
               screen MATCHES "^(${progress_line})+\r +\rstatus ${status}\r?\n$")
        # The clearing covers the last line and the two columns of the "^C"
        # a terminal echoes after it, within 79 on a terminal of no known
        # width.
        string(REGEX MATCH "\r( +)\rstatus" cleared "${screen}")
        string(LENGTH "${CMAKE_MATCH_1}" cleared)
        string(REGEX MATCHALL "${progress_line}" lines "${screen}")
        list(GET lines -1 last_line)
        string(LENGTH "${last_line}" shown) # with its "\r"
        math(EXPR covered "${shown} + 1")
        if(covered GREATER 79)
            set(covered 79)
        endif()
        expect("${cleared} columns cleared after SIG${signal}, not the ${covered} of the last line and a ^C"
               cleared EQUAL covered)
    endforeach()
    # On a narrower terminal every line keeps the last column and two for
    # a typed "^C" free, where it would wrap and "\r" rewrite only its last
    # part: within 57 columns on 60, and, the terminal narrowed to 40 two
    # seconds in, within 37 from the next line on, padded to them; the
    # signal clears the line and its "^C". Each is cut after its last
    # whole part, as a number cut short would read as another.
    run(COMMAND "${script_command}" -qec
        "stty cols 60; { sleep 2; stty cols 40 < /dev/tty; } & timeout --preserve-status -s INT 3 \"${PROGRAM}\" --refine 5 --solver sor > /dev/null; echo \"status $?\""
        /dev/null OUTPUT "${WORK_DIR}/screen" STATUS 0)
    file(READ "${WORK_DIR}/screen" screen)
    set(narrow_line "\raquifer2d-flow: sweep [0-9]+(, sum [0-9.e+-]+(, tolerance 0\\.0001(, [0-9]+\\.[0-9] s)?)?)? *")
    expect("the screen '${screen}' of a narrow terminal is not cut progress lines, their clearing and status 130"
           screen MATCHES "^(${narrow_line})+\r +\rstatus 130\r?\n$")
    string(REGEX MATCHALL "\r[^\r]*" lines "${screen}")
    list(POP_BACK lines) # the status
    set(widths "")
    foreach(line IN LISTS lines)
        string(LENGTH "${line}" shown) # with its "\r"
        string(APPEND widths " ${shown}")
    endforeach()
    expect("the lines and clearing of '${screen}', of${widths} columns with their \"\\r\", are not within 57 columns, then 37 once the terminal narrowed, and a clearing of 39"
           widths MATCHES "^( 5[0-8])+( 38)+ 40$")
    # A signal ignored, as nohup ignores SIGHUP, stays ignored: the sweeps
    # run on past it, until a SIGTERM a second later ends them. Only the
    # program writes to the terminal: some shells, dash among them, report
    # a job ended by a signal on their own standard error.
    run(COMMAND "${script_command}" -qec
        "exec 3>&2 2> /dev/null; trap '' HUP; \"${PROGRAM}\" --refine 5 --solver sor > /dev/null 2>&3 & sleep 2; kill -HUP $!; sleep 1; kill -TERM $!; wait $!; echo \"status $?\""
        /dev/null OUTPUT "${WORK_DIR}/screen" STATUS 0)
    file(READ "${WORK_DIR}/screen" screen)
    expect("the screen '${screen}' of sweeps that ignore SIGHUP is not progress lines, their clearing and SIGTERM's status"
           screen MATCHES "^(${progress_line})+\r +\rstatus 143\r?\n$")
    # The clearing done, the process ends by the signal itself, not by an
    # exit with the status a shell gives it: only then does a shell's loop
    # over runs stop at an interrupt. A shell tells the two apart to no
    # one, CMake does: it runs the program here, its standard error the
    # terminal, and a SIGTERM two seconds in.
    file(WRITE "${WORK_DIR}/ended.cmake" [=[
execute_process(COMMAND sh -c "echo $$ > \"$1\"; exec \"$0\" --refine 5 --solver sor" "${PROGRAM}" "${WORK_DIR}/pid"
                COMMAND sh -c "sleep 2; kill -TERM $(cat \"$0\")" "${WORK_DIR}/pid"
                OUTPUT_FILE /dev/null ERROR_FILE /dev/tty RESULTS_VARIABLE ended)
file(WRITE "${WORK_DIR}/ended" "${ended}")
]=])
    run(COMMAND "${script_command}" -qec
        "\"${CMAKE_COMMAND}\" \"-DPROGRAM=${PROGRAM}\" \"-DWORK_DIR=${WORK_DIR}\" -P \"${WORK_DIR}/ended.cmake\""
        /dev/null OUTPUT "${WORK_DIR}/screen" STATUS 0)
    file(READ "${WORK_DIR}/screen" screen)
    expect("the screen '${screen}' of sweeps ended by SIGTERM under CMake is not progress lines and their clearing"
           screen MATCHES "^(${progress_line})+\r +\r?$")
    file(READ "${WORK_DIR}/ended" ended)
    list(GET ended 0 ended)
    expect("the sweeps SIGTERM ended exited with status ${ended}, rather than by the signal"
           NOT ended MATCHES "^[0-9]+$")
    # An interrupt typed on the terminal, which echoes "^C" after the line:
    # the clearing covers that too. The terminal signals before it echoes,
    # and the clearing may come first, leaving the "^C" on a cleared line.
    # Script's terminal takes no size from a pipe, and tells none; one of 40
    # columns keeps the line short enough that its "^C" does not wrap, where
    # "\r" would clear only the "C". (CMake's file(READ) drops a "\r" that
    # ends the file.)
    foreach(columns 0 40)
        if(columns EQUAL 0)
            set(sized "")
            set(typed_line "${progress_line}")
            set(most 80) # taken for 80 columns
        else()
            set(sized "stty cols ${columns} && ")
            set(typed_line "${narrow_line}")
            set(most ${columns})
        endif()
        run(COMMAND sh -c "(sleep 3; printf '\\003'; sleep 2) | \"$0\" -qec \"${sized}exec '$1' --refine 5 --solver sor > /dev/null\" /dev/null"
            "${script_command}" "${PROGRAM}" OUTPUT "${WORK_DIR}/screen" STATUS 130)
        file(READ "${WORK_DIR}/screen" screen)
        expect("the screen '${screen}' of typed sweeps interrupted on ${columns} columns is not progress lines, ^C and their clearing"
               screen MATCHES "^(${typed_line})+(\\^C\r +\r?|\r +\r\\^C)$")
        string(REGEX MATCHALL "\r[^\r]*" parts "${screen}")
        foreach(part IN LISTS parts)
            string(LENGTH "${part}" shown) # with its "\r", one more than its columns
            expect("'${part}' on ${columns} columns reaches their last" shown LESS_EQUAL most)
        endforeach()
        if(screen MATCHES "\\^C\r( +)\r?$")
            string(LENGTH "${CMAKE_MATCH_1}" cleared)
            string(REGEX MATCHALL "${typed_line}" lines "${screen}")
            list(GET lines -1 last_line)
            string(LENGTH "${last_line}" shown) # with its "\r", one short of the "^C"
            math(EXPR covered "${shown} + 1")
            expect("${cleared} columns cleared on ${columns} columns, not the ${covered} of the last line and its ^C"
                   cleared EQUAL covered)
        endif()
    endforeach()
    # Sweeps stopped by --max-sweeps: the line cleared before the message.
    # The log on the terminal shows the sweeps itself, and the progress line
    # would break into its lines.
    set(stopped --columns 1000 --rows 36 --max-sweeps 2000)
    string(JOIN " " shown ${stopped})
    run(COMMAND "${script_command}" -qec "exec \"${PROGRAM}\" ${shown} > /dev/null" /dev/null
        OUTPUT "${WORK_DIR}/screen" STATUS 3)
    file(READ "${WORK_DIR}/screen" screen)
    expect("the screen '${screen}' of stopped sweeps is not progress lines, their clearing and the message"
           screen MATCHES "^(${progress_line})*(\r +\r)?aquifer2d-flow: no convergence in 2000 sweeps: [^\r\n]*\r?\n$")
    run(COMMAND "${script_command}" -qec "exec \"${PROGRAM}\" ${shown} --log" /dev/null
        OUTPUT "${WORK_DIR}/screen" STATUS 3)
    file(STRINGS "${WORK_DIR}/screen" shown_lines REGEX "aquifer2d-flow: sweep")
    list(LENGTH shown_lines count)
    expect("the log on a terminal is broken into by '${shown_lines}'" count EQUAL 0)
    # Nor when the sweeps last past the line's delay, which those may not:
    # two seconds of them, ended by SIGINT (perhaps within a log line) with
    # no line to clear.
    run(COMMAND "${script_command}" -qec
        "timeout --preserve-status -s INT 2 \"${PROGRAM}\" --refine 5 --solver sor --log; echo \"status $?\""
        /dev/null OUTPUT "${WORK_DIR}/screen" STATUS 0)
    file(READ "${WORK_DIR}/screen" screen)
    expect("the screen of two seconds of sweeps logged to the terminal is not the log and status 130"
           screen MATCHES "^(IT: *[0-9]+  Sum\\. of Cor\\.[0-9.]+\r?\n)+[^\r\n]*status 130\r?\n$")
    # A run shorter than a second leaves the terminal as it was: the
    # default section's sweeps, and their pinned bytes.
    run(COMMAND "${script_command}" -qec "exec \"${PROGRAM}\" > \"${out}\"" /dev/null OUTPUT "${WORK_DIR}/screen"
        STATUS 0)
    expect_stream("${out}" aquifer2d-flow.budget "the budget with standard error on a terminal")
    expect_text("${WORK_DIR}/screen" "" "the terminal of the default section")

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
