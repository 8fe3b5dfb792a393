#!/usr/bin/python3
"""Draws how the sweeps converge, as a PNG: each sweep's sum of corrections
on a logarithmic axis, the tolerance that stops them, the rate at which the
sums shrink in the late, geometric part of the run (a least-squares fit of
their logarithms over its second half), and under it how far the sums stray
from that fit.

    scripts/plot_convergence.py LOG PICTURE

LOG is a whole run's log, or - for standard input: aquifer2d's standard
error (the progress lines, then its table's column header and row labels),
or what `aquifer2d-flow --log` writes (the progress lines, then the line
that says where the sweeps stopped, with the tolerance). PICTURE is the PNG
to write, or - for standard output (not a terminal). A log that is not one
whole run (sweeps 1..N without a gap, only the last below the tolerance,
then how the run ended) is refused, naming the line, with exit status 2, as
is a destination that is the input, empty, a folder, a device, a FIFO, a
link or write-protected; a log of more than 1,000,000 sweeps (aquifer2d-flow's
limit) too. The
picture is 1000 x 800 pixels.
"""

import array
import math
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import plot_common as common  # noqa: E402
from plot_common import Stop, quoted  # noqa: E402

NAME = "plot_convergence.py"
USAGE = "plot_convergence.py LOG PICTURE   (LOG aquifer2d's standard error or aquifer2d-flow --log, or -; PICTURE a .png, or -)"

MOST_SWEEPS = 1_000_000  # aquifer2d-flow's own limit, --max-sweeps 1000000

PROGRESS = re.compile(rb"IT:( *)([0-9]+)  Sum\. of Cor\.([0-9]+)\.([0-9]{6})\n")
NUMBER = rb"[0-9]+(?:\.[0-9]*)?(?:e[-+]?[0-9]+)?"
STOPPED = re.compile(rb"# stopped after sweep ([0-9]+): its sum of corrections (" + NUMBER
                     + rb") is below the tolerance (" + NUMBER + rb")\n")
# What aquifer2d writes to standard error after its log: the table's column
# header, then the row labels (each row's numbers go to standard output).
TABLE_HEADER = b"   " + b"".join(b"%6d" % j for j in range(1, 101)) + b"\n"
ROW_LABELS = b"".join(b"%2d:" % i for i in range(11))
AQUIFER2D_TOLERANCE = 0.0001

WIDTH, HEIGHT, DPI = 1000, 800, 100


def millionths(text):
    """A sum printed with six decimals, in millionths."""
    whole, _, decimals = text.partition(".")
    return int(whole) * 1_000_000 + int(decimals)


def read_log(source):
    """The printed sums, in millionths, and the tolerance, of a whole run."""
    sums = array.array("q")
    while True:
        line = source.readline()
        match = PROGRESS.fullmatch(line) if line else None
        if not match:
            if line.startswith(b"IT:"):
                raise Stop("%s: line %d is not a whole progress line: %s"
                           % (source.name, source.line, quoted(line[:40])))
            break
        spaces, digits = match.group(1), match.group(2)
        number = int(digits)
        if len(spaces) + len(digits) != max(4, len(digits)) or (len(digits) > 1 and digits.startswith(b"0")):
            raise Stop("%s: line %d is not a progress line as the programs write it: %s"
                       % (source.name, source.line, quoted(line[:40])))
        if number != len(sums) + 1:
            raise Stop("%s: %s" % (source.name, "the progress log starts at sweep %d, not 1" % number if not sums
                                   else "sweep %d follows sweep %d: the log has a gap" % (number, len(sums))))
        if len(sums) == MOST_SWEEPS:
            raise Stop("%s: a log of more than %d sweeps is more than this script draws" % (source.name, MOST_SWEEPS))
        sums.append(millionths(match.group(3).decode() + "." + match.group(4).decode()))
    if not sums:
        if not line and source.line == 0:
            raise Stop("%s is empty" % source.name)
        raise Stop("%s holds no progress log (lines \"IT:   1  Sum. of Cor.0.123456\")" % source.name)
    last = len(sums)
    if not line:
        raise Stop("%s: it ends at sweep %d, with no line saying where the sweeps stopped (as aquifer2d-flow --log "
                   "ends) nor aquifer2d's table header after the log: it is cut short" % (source.name, last))
    stopped = STOPPED.fullmatch(line)
    if stopped:
        tolerance = float(stopped.group(3))
        last_sum = float(stopped.group(2))
        if int(stopped.group(1)) != last:
            raise Stop("%s: line %d says the sweeps stopped after sweep %s, but the log ends at sweep %d"
                       % (source.name, source.line, stopped.group(1).decode(), last))
        if not (tolerance > 0 and math.isfinite(tolerance) and last_sum < tolerance):
            raise Stop("%s: line %d gives a sum %s that is not below its tolerance %s"
                       % (source.name, source.line, stopped.group(2).decode(), stopped.group(3).decode()))
        if millionths("%.6f" % last_sum) != sums[-1]:
            raise Stop("%s: line %d gives a last sum of %s, which the progress line of sweep %d does not print"
                       % (source.name, source.line, stopped.group(2).decode(), last))
    elif line == TABLE_HEADER:
        tolerance = AQUIFER2D_TOLERANCE
        if source.readline() != ROW_LABELS:
            raise Stop("%s: it ends inside aquifer2d's table header, at line %d: it is cut short"
                       % (source.name, source.line))
    else:
        raise Stop("%s: line %d is neither a progress line nor how the run ended: %s"
                   % (source.name, source.line, quoted(line[:60])))
    line = source.readline()
    if line:
        raise Stop("%s: line %d follows the end of the run" % (source.name, source.line))

    # A sum below the tolerance stops the run: printed with six decimals, a
    # sum below the printed tolerance surely was, the last one may print as
    # the tolerance itself (so may those before it).
    stop = millionths("%.6f" % tolerance)
    early = next((k for k in range(last - 1) if sums[k] < stop), None)
    if early is not None:
        raise Stop("%s: the sum of sweep %d, %s, is below the tolerance %s, yet the log goes on to sweep %d"
                   % (source.name, early + 1, printed(sums[early]), "%g" % tolerance, early + 2))
    if sums[-1] > stop:
        raise Stop("%s: it ends at sweep %d with a sum of %s, not below the tolerance %s: it is cut short"
                   % (source.name, last, printed(sums[-1]), "%g" % tolerance))
    return sums, tolerance


def printed(units):
    return "%d.%06d" % divmod(units, 1_000_000)


def draw(source):
    Figure = common.load_matplotlib()
    import numpy as np
    from matplotlib import ticker
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    sums_units, tolerance = read_log(source)
    sweeps = len(sums_units)
    if sweeps < 10:
        raise Stop("%s: only %d sweeps, too few to fit a rate to" % (source.name, sweeps))
    number = np.arange(1, sweeps + 1, dtype=np.float64)
    sums = np.frombuffer(sums_units, dtype=np.int64).astype(np.float64) / 1e6
    # The late half of the run, where the slowest mode alone is left and
    # every sweep shrinks the sum by the same factor: a straight line on a
    # log axis, fitted to the logarithms of the sums that print above zero.
    late = sweeps // 2
    fitted_part = (number >= late) & (sums > 0)
    if np.count_nonzero(fitted_part) < 2:
        raise Stop("%s: the late half of the run has fewer than two sums above zero to fit a rate to" % source.name)
    log_rate, offset = np.polyfit(number[fitted_part], np.log(sums[fitted_part]), 1)
    rate = math.exp(log_rate)

    def fitted(n):
        return np.exp(offset + log_rate * n)

    departure = 100 * (sums / fitted(number) - 1)
    shown = sums > 0
    # The longest run of sweeps within 0.1 % of the fit, and the most the
    # sums stray after it.
    edges = np.diff(np.concatenate(([0], (np.abs(departure) <= 0.1).astype(np.int8), [0])))
    starts, ends = np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0] - 1
    longest = int(np.argmax(ends - starts)) if starts.size else None
    run_from, run_to = (int(starts[longest]), int(ends[longest])) if starts.size else (0, -1)
    after = float(np.max(np.abs(departure[run_to + 1:]))) if run_to + 1 < sweeps else 0.0

    figure = Figure(figsize=(WIDTH / DPI, HEIGHT / DPI), dpi=DPI)
    FigureCanvasAgg(figure)
    figure.text(0.5, 1 - 14 / HEIGHT, "Convergence of the over-relaxed sweeps: %d sweeps to a sum below %g"
                % (sweeps, tolerance), ha="center", va="top", fontsize=12)
    left, right = 120, 40
    upper = figure.add_axes([left / WIDTH, 300 / HEIGHT, (WIDTH - left - right) / WIDTH, 440 / HEIGHT])
    lower = figure.add_axes([left / WIDTH, 70 / HEIGHT, (WIDTH - left - right) / WIDTH, 210 / HEIGHT],
                            sharex=upper)
    box_w = WIDTH - left - right
    for axes in (upper, lower):
        axes.grid(True, color="#dddddd")
        axes.set_xlim(0, sweeps * 1.02)
        axes.tick_params(labelsize=10)
    common.set_ticks(lower.xaxis, 0, sweeps * 1.02, box_w, 90)

    # Above: the sums, and the fit drawn over the whole run, so that it
    # shows where the run becomes geometric; it lies on the sums over the
    # late half.
    smallest = float(np.min(sums[shown])) if np.any(shown) else tolerance
    low = 10 ** math.floor(math.log10(min(tolerance / 2, smallest / 2)))
    high = 10 ** math.ceil(math.log10(max(10 * tolerance, float(np.max(sums)) * 2)))
    upper.set_yscale("log")
    upper.set_ylim(low, high)
    # A tick at every power of ten, or every second or fifth, at least 30
    # pixels apart.
    first, last_power = round(math.log10(low)), round(math.log10(high))
    every = next(k for k in (1, 2, 5, 10, 20, 50, 100) if (last_power - first) / k * 30 <= 440)
    powers = [p for p in range(first, last_power + 1) if p % every == 0]
    upper.yaxis.set_major_locator(ticker.FixedLocator([10.0 ** p for p in powers]))
    upper.yaxis.set_major_formatter(ticker.FixedFormatter(["$10^{%d}$" % p for p in powers]))
    upper.yaxis.set_minor_locator(ticker.NullLocator())
    upper.tick_params(labelbottom=False)
    upper.plot(number[shown], sums[shown], lw=5, color="#9ecae1", label="sum of corrections (as logged, 6 decimals)")
    upper.plot(number, fitted(number), lw=1.5, ls=(0, (8, 6)), color="#08306b",
               label="geometric fit over sweeps %d..%d, drawn over the whole run" % (late, sweeps))
    upper.axhline(tolerance, lw=1.5, color="#d95f02", label="tolerance %g" % tolerance)
    upper.set_ylabel("sum of the absolute corrections\nof the sweep", fontsize=11)
    upper.legend(loc="upper right", fontsize=10, framealpha=1, edgecolor="#8c8c8c", fancybox=False)
    upper.text(0.4, 0.72, "late rate: each sweep multiplies the sum by %.5f (%.3f %% less)" % (rate, 100 * (1 - rate)),
               transform=upper.transAxes, fontsize=10, ha="left")
    upper.annotate("stop at sweep %d" % sweeps, (sweeps, tolerance), xytext=(-8, -6), textcoords="offset points",
                   ha="right", va="top", fontsize=10)

    # Below: how far each sum lies from the fit. The steps at the end are
    # the six printed decimals of sums near the tolerance.
    reach = min(100.0, max(2.0, 1.2 * float(np.max(np.abs(departure[late:])))))
    lower.plot(number, departure, lw=1.5, color="#08306b", label="departure of the logged sums from the geometric fit")
    lower.axhline(0, lw=1, color="#777777")
    lower.set_ylim(-reach, reach)
    common.set_ticks(lower.yaxis, -reach, reach, 210, 40)
    lower.set_xlabel("sweep", fontsize=11)
    lower.set_ylabel("sum / fit - 1 (%)", fontsize=11)
    lower.legend(loc="upper right", fontsize=10, framealpha=1, edgecolor="#8c8c8c", fancybox=False)

    figure.canvas.draw()
    common.check_layout(figure, [
        ("ticks of the sweeps", lower.get_xticklabels()),
        ("ticks of the sums", upper.get_yticklabels()),
        ("ticks of the departures", lower.get_yticklabels()),
    ])
    note = " (%d x %d pixels): %d sweeps; the late rate %.6f, fitted over sweeps %d..%d" % (
        WIDTH, HEIGHT, sweeps, rate, late, sweeps)
    if run_to >= run_from:
        note += "; the sums within 0.1 %% of the fit from sweep %d to %d, within %.2f %% after" % (
            run_from + 1, run_to + 1, after)
    return common.png_of(figure), note


if __name__ == "__main__":
    sys.exit(common.run(NAME, USAGE, draw))
