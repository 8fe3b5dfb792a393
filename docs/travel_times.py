#!/usr/bin/python3
"""The pictures of the flow paths and travel times in docs/accuracy.md.

    docs/travel_times.py PROGRAM FOLDER

runs PROGRAM (aquifer2d-flow) on the default section and on a hilly water
table over a layered section with a lens, and draws for each, in FOLDER,
the flow net with the paths coloured by their travel time, the age of the
water in every cell, and the flow-weighted distribution of the travel
times on log-log axes: travel_times.png and travel_times_hilly.png. The
times are at porosity 0.3. A picture already in FOLDER is left alone and
the script stops; each is written whole, into a temporary file renamed
onto its name.
"""

import math
import os
import subprocess
import sys
import tempfile

POROSITY = "0.3"
SECTIONS = [
    ("travel_times.png", "the default section", [], 40),
    (
        "travel_times_hilly.png",
        "a hilly water table over a layered section with a lens",
        ["--relief", "0.2", "--wavelength", "20", "--layer", "5:10:1000:10", "--zone",
         "40:60:2:4:1:0.01", "--refine", "11", "--solver", "direct"],
        40,
    ),
]
PARTICLES = "100000"


def run(program, arguments):
    done = subprocess.run([program] + arguments, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit("travel_times.py: %s %s: exit %d: %s" % (program, " ".join(arguments), done.returncode,
                                                          done.stderr.strip()))
    return done.stdout


def header_of(text):
    values = {}
    for line in text.splitlines():
        if not line.startswith("# "):
            continue
        words = line[2:].split()
        if len(words) == 2:
            values[words[0]] = words[1]
    return values


def blocks_of(text):
    """The numeric lines, grouped by the blank lines that end each row."""
    blocks, block = [], []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if block:
                blocks.append(block)
            block = []
            continue
        block.append(line.split())
    if block:
        blocks.append(block)
    return blocks


def read_field(np, text):
    header = header_of(text)
    rows = int(header["solved_rows"]) + 2
    blocks = blocks_of(text.split("\n# x0")[0])
    heads = np.array([[[float(v) for v in point[:8]] for point in row] for row in blocks[:rows]])
    stream = np.array([[[float(v) for v in point[:8]] for point in row] for row in blocks[rows:2 * rows]])
    return header, heads, stream


def read_paths(np, text):
    paths = []
    for block in blocks_of(text):
        paths.append(np.array([[float(v) for v in point[1:4]] for point in block]))
    return paths


def read_ages(np, text):
    cells_text, particles_text = text.split("\n# particle x")
    particles_text = particles_text.split("\n", 1)[1]
    cells = np.array([[float(v) for v in line] for block in blocks_of(cells_text) for line in block])
    times = np.array([float(line[5]) for block in blocks_of(particles_text) for line in block])
    return header_of(text), cells, np.sort(times[np.isfinite(times)])


def draw(np, plt, colors, collections, picture, title, field, paths, ages):
    header, heads, stream = field
    age_header, cells, times = ages
    finite = [p for p in paths if len(p) > 1]
    all_times = np.concatenate([p[1:, 2] for p in finite])
    low = max(all_times[all_times > 0].min(), 1e-3)
    high = all_times.max()
    norm = colors.LogNorm(vmin=low, vmax=high)
    figure, axes = plt.subplots(3, 1, figsize=(11, 14), gridspec_kw={"height_ratios": [1, 1, 1.1]})
    figure.suptitle("Flow paths and travel times of %s, porosity %s" % (title, POROSITY))

    # The flow net: equipotentials and flow lines at equal intervals of flow,
    # the paths coloured by the time since the water entered.
    net = axes[0]
    x, depth, head = heads[1:-1, 1:-1, 2], heads[1:-1, 1:-1, 3], heads[1:-1, 1:-1, 4]
    net.contour(x, depth, head, levels=16, colors="#6a3d9a", linewidths=0.7, linestyles="dashed")
    sx, sd, psi = stream[1:, :, 2], stream[1:, :, 3], stream[1:, :, 7]
    net.contour(sx, sd, psi, levels=np.linspace(psi.min(), psi.max(), 14)[1:-1], colors="0.55",
                linewidths=0.6)
    for p in finite:
        points = p[:, :2].reshape(-1, 1, 2)
        segments = np.concatenate([points[:-1], points[1:]], axis=1)
        line = collections.LineCollection(segments, cmap="viridis", norm=norm, linewidths=1.6)
        line.set_array(np.maximum(p[1:, 2], low))
        net.add_collection(line)
    bar = figure.colorbar(plt.cm.ScalarMappable(norm=norm, cmap="viridis"), ax=net, pad=0.01)
    bar.set_label("time since the water entered")
    net.set_title("%d paths from where water enters, at equal shares of the inflow, coloured by the time "
                  "since; equipotentials dashed, flow lines grey" % len(finite), fontsize=10)
    net.set_ylim(float(sd.max()), 0.0)
    net.set_xlim(float(sx.min()), float(sx.max()))
    net.set_ylabel("depth (drawn exaggerated)")

    # The age of the water at each cell's centre.
    field_axes = axes[1]
    columns = int(age_header["columns"])
    rows = int(age_header["solved_rows"])
    age = cells[:, 4].reshape(rows, columns)
    shown = np.where(np.isfinite(age) & (age > 0), age, np.nan)
    image = field_axes.pcolormesh(cells[:, 2].reshape(rows, columns), cells[:, 3].reshape(rows, columns), shown,
                                  norm=colors.LogNorm(vmin=np.nanmin(shown), vmax=np.nanmax(shown)),
                                  cmap="magma_r", shading="nearest")
    bar = figure.colorbar(image, ax=field_axes, pad=0.01)
    bar.set_label("age (time since the water entered)")
    field_axes.set_title("the age of the water at every cell's centre, tracked back to where it entered",
                         fontsize=10)
    field_axes.set_ylim(float(sd.max()), 0.0)
    field_axes.set_xlim(float(sx.min()), float(sx.max()))
    field_axes.set_xlabel("x")
    field_axes.set_ylabel("depth (drawn exaggerated)")

    # The distribution, weighted by flow: each particle carries 1/K of it.
    spread = axes[2]
    edges = np.logspace(math.log10(times[0]), math.log10(times[-1]), 60)
    counts, _ = np.histogram(times, bins=edges)
    density = counts / len(times) / np.diff(edges)
    middles = np.sqrt(edges[:-1] * edges[1:])
    spread.loglog(middles[counts > 0], density[counts > 0], "o-", color="#1f78b4", markersize=3,
                  label="flow-weighted density of the travel time (%d particles)" % len(times))
    survival = 1.0 - (np.arange(len(times)) + 0.5) / len(times)
    spread.loglog(times, survival, color="#e31a1c", linewidth=1.2,
                  label="share of the flow slower than t")
    # The tail beyond the slowest tenth but one in a thousand: an
    # exponential fitted to the share slower than t.
    tail = (survival < 1e-2) & (survival > 1e-4)
    rate = np.polyfit(times[tail], np.log(survival[tail]), 1)
    fitted = np.linspace(times[tail][0], times[-1], 50)
    spread.loglog(fitted, np.exp(np.polyval(rate, fitted)), "--", color="0.2",
                  label="exponential fitted beyond the slowest 1 %%: scale %.4g" % (-1.0 / rate[0]))
    for name, label, style in (("travel_time_10", "10 %", ":"), ("median_travel_time", "median", "-."),
                               ("mean_travel_time", "mean", "-"), ("travel_time_90", "90 %", ":")):
        value = float(age_header[name])
        spread.axvline(value, color="0.4", linestyle=style, linewidth=0.9)
        spread.annotate("%s %.4g" % (label, value), (value, 0.6), xycoords=("data", "axes fraction"),
                        rotation=90, fontsize=8, ha="right", va="center")
    spread.set_xlabel("travel time through the section")
    spread.set_ylabel("density (per unit time) and share")
    spread.set_title("travel times of the water through the section: mean %.4g beside porosity x swept area / "
                     "flow %.4g" % (float(age_header["mean_travel_time"]),
                                    float(age_header["porosity_area_over_flow"])), fontsize=10)
    spread.grid(True, which="major", alpha=0.3)
    spread.legend(fontsize=8, loc="lower left")
    figure.tight_layout(rect=(0.0, 0.0, 1.0, 0.975))

    # Written whole beside its name and renamed onto it.
    descriptor, temporary = tempfile.mkstemp(prefix=".travel_times.", suffix=".png",
                                             dir=os.path.dirname(picture) or ".")
    try:
        with os.fdopen(descriptor, "wb") as out:
            figure.savefig(out, format="png", dpi=100)
            # mkstemp makes the file private; a picture gets the mode a new
            # file would, as plot_common.py gives it.
            mask = os.umask(0)
            os.umask(mask)
            os.fchmod(out.fileno(), 0o666 & ~mask)
        if os.path.lexists(picture):
            raise FileExistsError(picture)
        os.rename(temporary, picture)
    except BaseException:
        os.unlink(temporary)
        raise
    plt.close(figure)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: docs/travel_times.py PROGRAM FOLDER")
    program, folder = sys.argv[1], sys.argv[2]
    for name, _, _, _ in SECTIONS:
        if os.path.lexists(os.path.join(folder, name)):
            sys.exit("travel_times.py: %s is there already; it is left alone" % os.path.join(folder, name))
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.collections as collections
    import matplotlib.colors as colors
    import matplotlib.pyplot as plt
    import numpy as np

    for name, title, section, count in SECTIONS:
        field = read_field(np, run(program, section + ["--field"]))
        paths = read_paths(np, run(program, section + ["--paths", str(count), "--porosity", POROSITY]))
        ages = read_ages(np, run(program, section + ["--ages", "--paths", PARTICLES, "--porosity", POROSITY]))
        draw(np, plt, colors, collections, os.path.join(folder, name), title, field, paths, ages)
        print("wrote %s" % os.path.join(folder, name))


if __name__ == "__main__":
    main()
