#!/usr/bin/python3
"""Draws the direct solvers' scaling as a PNG: the median wall time and peak
memory of whole runs against the unknowns, log-log, a line for each solver
and section, from the CSV that bench/flow/direct_scaling.sh writes.

    docs/plot_direct_scaling.py CSV PICTURE

PICTURE is written whole: to a new file beside it, then renamed over it.
"""

import collections
import csv
import os
import statistics
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def medians(path):
    runs = collections.defaultdict(lambda: ([], []))
    unknowns = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            key = (row["solver"], row["section"], int(row["refine"]))
            unknowns[key] = int(row["unknowns"])
            runs[key][0].append(float(row["seconds"]))
            runs[key][1].append(float(row["peak_kib"]) / 1024.0)
    lines = collections.defaultdict(list)
    for (solver, section, refine), (seconds, mib) in sorted(runs.items()):
        lines[(solver, section)].append(
            (unknowns[(solver, section, refine)], statistics.median(seconds), statistics.median(mib)))
    return lines


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot_direct_scaling.py CSV PICTURE")
    lines = medians(sys.argv[1])
    figure, (time_axis, memory_axis) = plt.subplots(1, 2, figsize=(11, 4.8))
    names = {"sor": "sweeps (sor)", "transform": "transform", "ldlt": "SimplicialLDLT (shipped)",
             "cholmod": "CHOLMOD supernodal, METIS", "amg": "PCG + BoomerAMG",
             "scipy": "scipy spsolve (same grid)"}
    for (solver, section), points in sorted(lines.items()):
        points.sort()
        x = [p[0] for p in points]
        label = f"{names.get(solver, solver)}, {section}"
        time_axis.plot(x, [p[1] for p in points], marker="o", label=label)
        memory_axis.plot(x, [p[2] for p in points], marker="o", label=label)
    for axis, title in ((time_axis, "median wall time of a run, s"), (memory_axis, "peak resident memory, MiB")):
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_xlabel("unknowns")
        axis.set_title(title)
        axis.grid(True, which="both", alpha=0.3)
    memory_axis.axhline(1024.0, color="grey", linestyle="--", label="aquifer2d-flow's limit, 1 GiB")
    memory_axis.legend(fontsize=7, loc="upper left")
    figure.tight_layout()
    target = sys.argv[2]
    # Only a picture of its own is replaced: never the input, nor what a
    # link, a folder or another kind of file stands for.
    if os.path.lexists(target):
        if os.path.islink(target) or not os.path.isfile(target):
            sys.exit("plot_direct_scaling.py: %s is not a plain file; it is left alone" % target)
        if os.path.samefile(target, sys.argv[1]):
            sys.exit("plot_direct_scaling.py: %s is the input; it is left alone" % target)
    folder = os.path.dirname(os.path.abspath(target))
    handle, temporary = tempfile.mkstemp(suffix=".png", dir=folder)
    # mkstemp makes the file private; a picture gets the mode a new file would.
    mask = os.umask(0)
    os.umask(mask)
    os.fchmod(handle, 0o666 & ~mask)
    os.close(handle)
    try:
        figure.savefig(temporary, dpi=100)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main()
