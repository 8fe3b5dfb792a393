#!/usr/bin/python3
"""Draws the flow net of a cross-section as a PNG: equipotentials and flow
lines over the heads, in the transformed section. With kx > ky the flow
lines cross the equipotentials at right angles only when depth is drawn
stretched by sqrt(kx / ky); the medium is then isotropic with
K' = sqrt(kx ky), and the net is drawn in curvilinear squares: flow lines
every dPsi = K' dh of stream function, equipotentials every dh of head.
A section of layers and lenses has no such transformed section: it is drawn
in true proportions, or with depth exaggerated by a round factor where a
picture of this size would not show it, with flow lines every round dPsi of
flow and the outline of the layers and lenses, and says it is not a net of
squares. A top of recharge is drawn from the face it enters by; sides and a
base held at a head are marked.

    scripts/plot_flow_net.py FIELD PICTURE

FIELD is what `aquifer2d-flow --field` writes, or - for standard input;
PICTURE the PNG to write, or - for standard output (not a terminal). The
field says all the picture needs: the section's grid, spacings and
conductivities, its boundaries, the budget's flows and hinge lines, the
heads out to the faces, the stream function up to the top and the outline
of the layers and lenses; the script draws them and computes nothing but
the round intervals of the net. A field that is not whole, or whose header
disagrees with its points (a side held at a head that its points do not
hold, a count of outline pieces that is not the block's), is refused,
naming the line, with exit status 2, as is a destination that is the input,
empty, a folder, a device, a FIFO, a link or write-protected; a field of
more than 2,000,000 points (a section of some million cells) too. The
picture is 1100 pixels wide and at most 1200 high, whatever the section:
where the section drawn in squares would be too shallow or too deep for
that, depth is exaggerated less or more, and the picture says so.
"""

import math
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import plot_common as common  # noqa: E402
from plot_common import Stop, quoted  # noqa: E402

NAME = "plot_flow_net.py"
USAGE = "plot_flow_net.py FIELD PICTURE   (FIELD from aquifer2d-flow --field, or -; PICTURE a .png, or -)"

MOST_POINTS = 2_000_000

FIRST_LINE = b"# aquifer2d-flow --field\n"
COLUMNS_LINE = b"# column row x depth head flux_x flux_z stream_function\n"
NUMBER = rb"-?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:e[-+]?[0-9]+)?"
VALUE = rb"(?:" + NUMBER + rb"|-?nan)"
POINT = re.compile(rb"(?:" + VALUE + rb" ){7}" + VALUE + rb"\n")
IS_NUMBER = re.compile(NUMBER)
IS_COUNT = re.compile(rb"[0-9]{1,9}")
# The header's lines in order: a name, how its values read, and whether the
# line is there only where it applies (a side, the base or the top that is
# not as aquifer2d's, layers and lenses).
HEADER = [
    ("columns", "count", False), ("solved_rows", "count", False), ("refine", "count", False),
    ("dx", "positive", False), ("dy", "positive", False), ("kx", "positive", False), ("ky", "positive", False),
    ("left_head", "number", True), ("right_head", "number", True), ("base_head", "number", True),
    ("top_recharge", "number", True), ("interfaces", "count", True),
    ("recharge", "number", False), ("discharge", "number", False), ("leftmost_top_flow", "sign", False),
]
OUTLINE_LINE = b"# x0 depth0 x1 depth1\n"
SIGNS = {b"recharge": 1, b"discharge": -1, b"none": 0}

# Pixels, at 100 per inch.
DPI = 100
WIDTH = 1100
MOST_HEIGHT = 1200
LEFT = 110           # the depth axis, its ticks and its label
RIGHT = 170          # the colour bar, its ticks and its label
BAR_GAP = 30
BAR_WIDTH = 22
BOX_WIDTH = WIDTH - LEFT - RIGHT
BOX_HEIGHT = 760
LEAST_HEIGHT = 64    # the shallowest section box drawn
LEAST_WIDTH = 200    # the narrowest
TITLE_LINE = 22      # a line of the title
ABOVE = 62           # over the box: the words of the top, the hinges
BELOW = 62           # under it: the ticks and the label of x
MARGIN = 12

DISCHARGE = "#d95f02"
RECHARGE = "#1b7837"
UNMEASURED = "#8c8c8c"
EQUIPOTENTIAL = "#6a1b9a"
# Wider than a flow line, and under it, so that each shows where they run
# together.
OUTLINE = "#c49a45"
OUTLINE_WIDTH = 5
HELD = "#08306b"
# A section of layers and lenses is drawn in true proportions where its box
# is at least this high, or as wide; a shallower one is drawn with depth
# exaggerated to about TRUE_HEIGHT, a deeper one shrunk to about TRUE_WIDTH.
LEAST_TRUE_HEIGHT = 240
TRUE_HEIGHT = 400
LEAST_TRUE_WIDTH = 300
TRUE_WIDTH = 500


def g(value):
    return "%g" % value


def g3(value):
    return "%.2g" % value if value < 100 else "%.1e" % value


def proportions(drawn):
    """How depth is drawn against x, where the factor is a round one."""
    if drawn == 1:
        return "in true proportions"
    if drawn > 1:
        return "depth drawn %s times exaggerated" % g(drawn)
    return "depth drawn %s times shrunk" % g(1 / drawn)


def ordinal(number):
    if number % 100 in (11, 12, 13):
        return "%dth" % number
    return "%d%s" % (number, {1: "st", 2: "nd", 3: "rd"}.get(number % 10, "th"))


def fixed(value, decimals):
    """Fixed decimals, or three digits where those would show none."""
    return "%.*f" % (decimals, value) if value == 0 or abs(value) >= 10 ** (1 - decimals) else "%.3g" % value


def read_header(source):
    """The header's values, by name; the hinges and stretches as lists."""
    header = {"hinge": [], "hinge_stretch": []}
    line = source.readline()
    if line != FIRST_LINE:
        if not line:
            raise Stop("%s is empty" % source.name)
        raise Stop("%s: line 1 is not the first line of aquifer2d-flow --field: %s"
                   % (source.name, quoted(line[:60])))
    expected = 0
    while True:
        line = source.readline()
        if not line:
            raise Stop("%s: it ends in the header, at line %d, before the line naming the columns: it is cut short"
                       % (source.name, source.line))
        if line == COLUMNS_LINE:
            break
        if not line.startswith(b"# ") or not line.endswith(b"\n"):
            raise Stop("%s: line %d is not a line of the header: %s" % (source.name, source.line, quoted(line[:60])))
        words = line[2:-1].split(b" ")
        name = words[0].decode("ascii", "replace")
        values = words[1:]
        if expected < len(HEADER):
            # An optional line absent is passed over; one out of its place
            # is not.
            wanted = expected
            while HEADER[wanted][2] and name != HEADER[wanted][0]:
                wanted += 1
            if name != HEADER[wanted][0]:
                if name in [h[0] for h in HEADER[:expected]]:
                    raise Stop("%s: line %d, %s, comes after the header's %s line: out of its place, or said twice"
                               % (source.name, source.line, name, HEADER[expected - 1][0]))
                raise Stop("%s: line %d is %s, not the header's %s line"
                           % (source.name, source.line, quoted(words[0]), HEADER[wanted][0]))
            kind = HEADER[wanted][1]
            expected = wanted + 1
            if len(values) != 1:
                raise Stop("%s: line %d, %s, has %d values, not 1" % (source.name, source.line, name, len(values)))
            text = values[0]
            if kind == "sign":
                if text not in SIGNS:
                    raise Stop("%s: line %d, %s, is %s, not recharge, discharge or none"
                               % (source.name, source.line, name, quoted(text)))
                header[name] = SIGNS[text]
                continue
            if not (IS_COUNT if kind == "count" else IS_NUMBER).fullmatch(text):
                raise Stop("%s: line %d, %s, is %s, not a %s"
                           % (source.name, source.line, name, quoted(text[:40]),
                              "whole number" if kind == "count" else "number"))
            value = int(text) if kind == "count" else float(text)
            if kind != "number" and not (value > 0 and math.isfinite(value)):
                raise Stop("%s: line %d, %s, is %s, not above 0" % (source.name, source.line, name, quoted(text)))
            header[name] = value
            continue
        if name not in ("hinge", "hinge_stretch") or (name == "hinge" and header["hinge_stretch"]):
            raise Stop("%s: line %d is not a line of the header here: %s"
                       % (source.name, source.line, quoted(line[:60])))
        wanted = 1 if name == "hinge" else 2
        if len(values) != wanted or not all(IS_NUMBER.fullmatch(v) for v in values):
            raise Stop("%s: line %d, %s, is not %s"
                       % (source.name, source.line, name, "one number" if wanted == 1 else "two numbers"))
        if len(header["hinge"]) + len(header["hinge_stretch"]) >= header["columns"]:
            raise Stop("%s: line %d: more hinge lines than columns" % (source.name, source.line))
        header[name].append(float(values[0]) if wanted == 1 else (float(values[0]), float(values[1])))
    missing = [h[0] for h in HEADER[expected:] if not h[2]]
    if missing:
        raise Stop("%s: line %d names the columns before the header's %s line"
                   % (source.name, source.line, missing[0]))
    return header


def read_block(source, np, what, rows, width, columns, row_of, finite, missing):
    """A block of `rows` rows of `width` points, each line 8 fields, each
    row ended by a blank line: the points' fields as an array (rows, width,
    8). columns[j] and row_of[i] are where each point must lie; `finite`
    and `missing` say, for a point, which fields must be numbers and which
    NaN."""
    block = np.empty((rows, width, 8))
    for i in range(rows):
        first = source.line + 1
        lines = []
        for k in range(width):
            line = source.readline()
            if not line:
                if k == 0:
                    raise Stop("%s: it ends after %d of %d rows of the %s: it is cut short"
                               % (source.name, i, rows, what))
                raise Stop("%s: it ends inside row %d of %d of the %s, after %d of %d points: it is cut short"
                           % (source.name, i + 1, rows, what, k, width))
            if line == b"\n":
                raise Stop("%s: line %d ends row %d of %d of the %s after %d points, not %d"
                           % (source.name, source.line, i + 1, rows, what, k, width))
            if not line.endswith(b"\n"):
                raise Stop("%s: line %d, row %d of the %s, has no line end: it is cut short"
                           % (source.name, source.line, i + 1, what))
            lines.append(line)
        for k, line in enumerate(lines):
            if not POINT.fullmatch(line):
                where = "%s: line %d, row %d of the %s," % (source.name, first + k, i + 1, what)
                fields = line[:-1].split(b" ")
                if len(fields) != 8:
                    raise Stop("%s has %d fields, not 8: it is not a whole line" % (where, len(fields)))
                bad = next(f for f in fields if not re.fullmatch(VALUE, f))
                raise Stop("%s field %d is not a number: %s" % (where, fields.index(bad) + 1, quoted(bad[:40])))
        values = np.array(b"".join(lines).split(), dtype=np.float64).reshape(width, 8)
        block[i] = values
        wrong = np.nonzero((values[:, 0] != columns) | (values[:, 1] != row_of[i]))[0]
        if wrong.size:
            k = int(wrong[0])
            raise Stop("%s: line %d, row %d of the %s, is the point of row %s, column %s, not of row %s, column %s"
                       % (source.name, first + k, i + 1, what, g(values[k, 1]), g(values[k, 0]),
                          g(row_of[i]), g(columns[k])))
        for mask, test, word in ((finite(i), np.isfinite, "a number"), (missing(i), np.isnan, "nan")):
            wrong = np.argwhere(mask & ~test(values))
            if wrong.size:
                k, f = (int(v) for v in wrong[0])
                raise Stop("%s: line %d, row %d of the %s: field %d is %s, not %s"
                           % (source.name, first + k, i + 1, what, f + 1, g(values[k, f]), word))
        if i > 0 and not np.array_equal(values[:, 2], block[0, :, 2]):
            k = int(np.nonzero(values[:, 2] != block[0, :, 2])[0][0])
            raise Stop("%s: line %d, row %d of the %s, lies at x = %s, not at the first row's %s"
                       % (source.name, first + k, i + 1, what, g(values[k, 2]), g(block[0, k, 2])))
        if np.any(values[:, 3] != values[0, 3]) or (i > 0 and not values[0, 3] > block[i - 1, 0, 3]):
            raise Stop("%s: row %d of the %s, from line %d, does not lie at one depth below the row above"
                       % (source.name, i + 1, what, first))
        if np.any(np.diff(values[:, 2]) <= 0):
            raise Stop("%s: row %d of the %s, from line %d, does not run left to right"
                       % (source.name, i + 1, what, first))
        line = source.readline()
        if line != b"\n":
            if not line:
                raise Stop("%s: it ends after row %d of %d of the %s, without the blank line that ends it: "
                           "it is cut short" % (source.name, i + 1, rows, what))
            raise Stop("%s: line %d follows the %d points of row %d of the %s, where a blank line ends the row"
                       % (source.name, source.line, width, i + 1, what))
    return block


def read_field(source, np):
    """The header, the two blocks of points and the outline of the layers
    and lenses (an array of pieces x0 depth0 x1 depth1, empty for a
    uniform section), whole and agreeing with each other, or a refusal."""
    header = read_header(source)
    n, m = header["solved_rows"], header["columns"]
    if m < 2:
        raise Stop("%s: a section of %d column%s is too small to draw" % (source.name, m, "" if m == 1 else "s"))
    points = (n + 2) * (m + 2) + (n + 2) * (m + 1)
    if points > MOST_POINTS:
        raise Stop("%s: a field of %d points is more than the %d this script draws; draw a coarser section "
                   "(a smaller --refine)" % (source.name, points, MOST_POINTS))
    # Each piece of the outline runs along faces between cells, so there are
    # no more pieces than such faces.
    faces = (n + 1) * (m - 1) + n * m
    if header.get("interfaces", 0) > faces:
        raise Stop("%s: its %d interfaces are more than the %d faces between its cells"
                   % (source.name, header["interfaces"], faces))
    recharged = "top_recharge" in header
    # The heads: the top, the solved rows and the base; the left side, the
    # cells and the right side. Cells carry their fluxes, and no stream
    # function; points on the closed faces the head alone. A top of
    # recharge has no head, and its cells the flux into the top alone.
    columns = np.concatenate(([0.5], np.arange(1, m + 1, dtype=np.float64), [m + 0.5]))
    rows = np.concatenate((np.arange(0, n + 1, dtype=np.float64), [n + 0.5]))
    cell = np.zeros((m + 2, 8), dtype=bool)
    cell[1:-1, :7] = True
    face = np.zeros((m + 2, 8), dtype=bool)
    face[:, :5] = True
    recharge_top = np.zeros((m + 2, 8), dtype=bool)
    recharge_top[:, :4] = True
    recharge_top[1:-1, 6] = True

    def finite_heads(i):
        if i == 0 and recharged:
            return recharge_top
        return cell | face if i <= n else face

    def missing_heads(i):
        return ~finite_heads(i)

    first = source.line + 1

    def line_of(i, k):  # the line of the point k of row i of the heads
        return first + i * (m + 3) + k

    heads = read_block(source, np, "heads", n + 2, m + 2, columns, rows, finite_heads, missing_heads)
    # What the header says of the top, the sides and the base is what the
    # points on them hold: the flux into a top of recharge; on a face of
    # prescribed head that head, on a closed one the head of the cell beside
    # it, by the mirror.
    if recharged:
        wrong = np.nonzero(heads[0, 1:-1, 6] != header["top_recharge"])[0]
        if wrong.size:
            k = int(wrong[0]) + 1
            raise Stop("%s: line %d, row 1 of the heads: the flux into the top is %s, not the header's "
                       "top_recharge %s" % (source.name, line_of(0, k), g(heads[0, k, 6]), g(header["top_recharge"])))
    for name, where, beside, span in (("left_head", (slice(1, n + 1), 0), (slice(1, n + 1), 1), "left side"),
                                      ("right_head", (slice(1, n + 1), m + 1), (slice(1, n + 1), m), "right side"),
                                      ("base_head", (n + 1, slice(1, m + 1)), (n, slice(1, m + 1)), "base")):
        held = heads[where + (4,)]
        expected = np.full(held.shape, header[name]) if name in header else heads[beside + (4,)]
        wrong = np.nonzero(held != expected)[0]
        if wrong.size:
            k = int(wrong[0])
            i, j = (k + 1, where[1]) if span != "base" else (n + 1, k + 1)
            raise Stop("%s: line %d, on the %s, holds the head %s, not %s" % (
                source.name, line_of(i, j), span, g(held[k]),
                "the header's %s %s" % (name, g(header[name])) if name in header else
                "the head %s of the cell beside it, as a closed face does: is the header's %s line missing?"
                % (g(expected[k]), name)))
    line = source.readline()
    if line != b"\n":
        if not line:
            raise Stop("%s: it ends after the heads, before the stream function: it is cut short" % source.name)
        raise Stop("%s: line %d follows the heads, where a second blank line ends them"
                   % (source.name, source.line))
    # The stream function: the top, then the rows of corners.
    corner = np.zeros((m + 1, 8), dtype=bool)
    corner[:, [0, 1, 2, 3, 7]] = True
    stream = read_block(source, np, "stream function", n + 2, m + 1, np.arange(m + 1) + 0.5,
                        np.concatenate(([0.0], np.arange(n + 1) + 0.5)), lambda i: corner, lambda i: ~corner)
    outline = read_outline(source, np, header.get("interfaces", 0), heads)
    line = source.readline()
    if line:
        raise Stop("%s: line %d follows the last %s" % (
            source.name, source.line, "piece of the outline" if outline.size else "row of the stream function"))
    return header, heads, stream, outline


def read_outline(source, np, count, heads):
    """The `count` pieces of the outline after the stream function, each a
    straight piece along the faces, within the section."""
    pieces = np.empty((count, 4))
    if not count:
        return pieces
    left, right, base = heads[0, 0, 2], heads[0, -1, 2], heads[-1, 0, 3]
    for k, want in enumerate((b"\n", OUTLINE_LINE)):
        line = source.readline()
        if line != want:
            if not line:
                raise Stop("%s: it ends after the stream function, before the outline of its %d interfaces: "
                           "it is cut short" % (source.name, count))
            raise Stop("%s: line %d follows the stream function where %s" % (
                source.name, source.line, "a blank line ends it" if k == 0 else
                "the outline's line %s begins the %d interfaces" % (quoted(OUTLINE_LINE), count)))
    for k in range(count):
        line = source.readline()
        if not line:
            raise Stop("%s: it ends after %d of the %d pieces of the outline: it is cut short"
                       % (source.name, k, count))
        if not line.endswith(b"\n"):
            raise Stop("%s: line %d, piece %d of the outline, has no line end: it is cut short"
                       % (source.name, source.line, k + 1))
        fields = line[:-1].split(b" ")
        if len(fields) != 4 or not all(IS_NUMBER.fullmatch(f) for f in fields):
            raise Stop("%s: line %d, piece %d of the outline, is not four numbers x0 depth0 x1 depth1: %s"
                       % (source.name, source.line, k + 1, quoted(line[:60])))
        x0, d0, x1, d1 = pieces[k] = [float(f) for f in fields]
        if not ((x0 == x1 and d0 < d1) or (d0 == d1 and x0 < x1)):
            raise Stop("%s: line %d, piece %d of the outline, runs neither to the right along a row of faces nor "
                       "down a column of them" % (source.name, source.line, k + 1))
        if not (left <= x0 and x1 <= right and 0 <= d0 and d1 <= base):
            raise Stop("%s: line %d, piece %d of the outline, lies outside the section, x = %s to %s, depth 0 to %s"
                       % (source.name, source.line, k + 1, g(left), g(right), g(base)))
    return pieces


def top_segments(header, left, right):
    """The top from left to right as (x from, x to, sign): the sign of the
    leftmost measurable flow, changing at each hinge and across each stretch
    that hides one, which is a segment of its own, of sign 0."""
    turns = sorted([(x, x) for x in header["hinge"]] + list(header["hinge_stretch"]))
    segments = []
    sign = header["leftmost_top_flow"]
    start = left
    for low, high in turns:
        segments.append((start, low, sign))
        if high > low:
            segments.append((low, high, 0))
        sign = -sign
        start = high
    segments.append((start, right, sign))
    return [s for s in segments if s[1] > s[0]]


def draw(source):
    Figure = common.load_matplotlib()
    import numpy as np
    from matplotlib import colors, patches
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.collections import LineCollection
    from matplotlib.image import NonUniformImage
    from matplotlib.lines import Line2D
    from matplotlib.transforms import blended_transform_factory

    header, heads_block, stream_block, outline = read_field(source, np)
    kx, ky, dx = header["kx"], header["ky"], header["dx"]
    recharged = "top_recharge" in header
    layered = outline.size > 0
    held = [(name, words, header[name]) for name, words in
            (("left_head", "the left side"), ("right_head", "the right side"), ("base_head", "the base"))
            if name in header]
    # aquifer2d's section: heads on the top, every other face closed, a net
    # of squares. Its top is no pair of equipotentials, so n_f / n_d is no
    # shape factor, only the flow through the top over K' H.
    plain = not layered and not held and not recharged
    # A top of recharge has no head, and the section drawn begins at the
    # face where the recharge enters: the stream function's first row of
    # corners.
    first = 1 if recharged else 0
    x = heads_block[0, :, 2]
    depth = heads_block[first:, 0, 3]
    heads = heads_block[first:, :, 4]
    corner_x = stream_block[0, :, 2]
    corner_depth = stream_block[first:, 0, 3]
    stream = stream_block[first:, :, 7]
    left, right, top, base = x[0], x[-1], corner_depth[0], depth[-1]

    head_low, head_high = float(np.min(heads)), float(np.max(heads))
    head_range = head_high - head_low
    if not head_range > 0:
        raise Stop("%s: its heads do not vary: there is no flow to draw" % source.name)
    hinges = header["hinge"]
    turns = len(hinges) + len(header["hinge_stretch"])
    # With every side and the base closed, what enters through the top
    # leaves through it: it must turn.
    if not held and header["leftmost_top_flow"] == 0:
        raise Stop("%s: no column's flow through the top is above the solution's error: there is no flow net to draw"
                   % source.name)
    if not held and turns == 0:
        raise Stop("%s: the flow through the top keeps one sign, so there is no flow net to draw" % source.name)

    # The intervals: dh a round number near a twentieth of the head range,
    # the equipotentials at every multiple of dh within the heads; the flow
    # lines at every multiple of dPsi within the stream function, in each
    # flow system it passes, but 0 where it is a closed left side. In a
    # uniform section dPsi = K' dh, the net of squares of the transformed
    # section; where the conductivity changes no transformed section is
    # isotropic, and dPsi is a round number near a twentieth of the stream
    # function's range. Past 150 flow lines, every k-th is drawn.
    stretch = math.sqrt(kx / ky)
    conductivity = math.sqrt(kx * ky)
    dh = common.round_step(head_range / 20)
    equipotentials = [k * dh for k in range(math.floor(head_low / dh) + 1, math.ceil(head_high / dh))
                      if head_low + dh / 1000 < k * dh < head_high - dh / 1000]
    psi_low, psi_high = float(np.min(stream)), float(np.max(stream))
    if layered:
        dpsi = common.round_step((psi_high - psi_low) / 20) if psi_high > psi_low else 1.0
    else:
        dpsi = conductivity * dh
    left_closed = "left_head" not in header
    multiples = [k for k in range(math.ceil(psi_low / dpsi), math.floor(psi_high / dpsi) + 1)
                 if (k != 0 or not left_closed) and psi_low + dpsi / 1000 < k * dpsi < psi_high - dpsi / 1000]
    every = max(1, math.ceil(len(multiples) / 150))
    flow_levels = [k * dpsi for k in multiples if k % every == 0]
    channels = header["discharge"] / dpsi
    drops = head_range / dh

    width, height = right - left, base - top
    if layered:
        # In true proportions where a picture of this size shows them;
        # otherwise depth exaggerated, or shrunk, by a round factor.
        true_h = BOX_WIDTH * height / width
        drawn = 1.0
        if true_h < LEAST_TRUE_HEIGHT:
            drawn = common.round_step(TRUE_HEIGHT / true_h)
        elif true_h > BOX_HEIGHT and BOX_HEIGHT * width / height < LEAST_TRUE_WIDTH:
            drawn = 1 / common.round_step(TRUE_WIDTH * height / (BOX_HEIGHT * width))
        aspect = height * drawn / width
        box_w, box_h = BOX_WIDTH, BOX_WIDTH * aspect
        if box_h > BOX_HEIGHT:
            box_w, box_h = BOX_HEIGHT / aspect, BOX_HEIGHT
        box_w, box_h = round(max(box_w, LEAST_WIDTH)), round(max(box_h, LEAST_HEIGHT))
        squares = False
        title = ("Heads, equipotentials and flow lines of a heterogeneous section, %s:\n"
                 "not a net of squares, as no transformed section is isotropic where the conductivity changes"
                 % proportions(drawn))
    else:
        # The box: the transformed section in squares, unless that is
        # shallower or deeper than a bounded picture shows.
        aspect = height * stretch / width
        box_w, box_h = BOX_WIDTH, BOX_WIDTH * aspect
        if box_h > BOX_HEIGHT:
            box_w, box_h = BOX_HEIGHT / aspect, BOX_HEIGHT
        squares = box_h >= LEAST_HEIGHT - 1e-9 and box_w >= LEAST_WIDTH - 1e-9
        box_w, box_h = round(max(box_w, LEAST_WIDTH)), round(max(box_h, LEAST_HEIGHT))
        drawn = box_h / box_w * width / height  # the depth's exaggeration as drawn
        if squares:
            title = ("Flow net of the cross-section, kx = %s ky, in squares: the transformed section,\n"
                     "depth drawn √(kx/ky) = %s times exaggerated, where K′ = √(kx ky) = %s"
                     % (g(kx / ky), g(stretch), g(conductivity)))
        else:
            title = ("Flow net of the cross-section, kx = %s ky, where K′ = √(kx ky) = %s:\n"
                     "depth drawn %s times exaggerated, not √(kx/ky) = %s, which would make the section\n"
                     "%s times %s: the net's squares are drawn %s times %s"
                     % (g(kx / ky), g(conductivity), g3(drawn), g(stretch),
                        g3(aspect if aspect > 1 else 1 / aspect),
                        "deeper than wide" if aspect > 1 else "wider than deep",
                        g3(stretch / drawn if aspect > 1 else drawn / stretch),
                        "wider than tall" if aspect > 1 else "taller than wide"))
    single = turns == 1
    if recharged:
        rate = header["top_recharge"]
        segments = [(left, right, (rate > 0) - (rate < 0))]
    else:
        segments = top_segments(header, left, right)
    signs = {s for *_, s in segments}

    # The legend's lines, each a sample and its words.
    if plain:
        flow_words = ("flow lines, ΔΨ = K′ Δh = %s of flow apart: $n_f$ = %s channels (%s)"
                      % (g(dpsi), fixed(channels, 2), "the last, at the hinge, a part of one" if single
                         else "the innermost of each flow system a part of one"))
        if every > 1:
            flow_words = ("flow lines, every %s of the net's ΔΨ = K′ Δh = %s: $n_f$ = %s channels"
                          % (ordinal(every), g(dpsi), fixed(channels, 2)))
        if not flow_levels:
            flow_words = ("no flow line: the flow through the top is less than one channel, ΔΨ = K′ Δh = %s"
                          % g(dpsi))
    elif layered:
        flow_words = ("flow lines, contours of the stream function %s of flow apart: as much water flows "
                      "between each two" % ("ΔΨ = %s" % g(dpsi) if every == 1 else
                                            "every %s of ΔΨ = %s, %s" % (ordinal(every), g(dpsi), g(every * dpsi))))
        if not flow_levels:
            flow_words = "no flow line: less than ΔΨ = %s of flow passes through the section" % g(dpsi)
    else:
        flow_words = ("flow lines, ΔΨ = K′ Δh = %s of flow apart, in squares with the equipotentials" % g(dpsi)
                      if every == 1 else "flow lines, every %s of the net's ΔΨ = K′ Δh = %s: %s of flow apart"
                      % (ordinal(every), g(dpsi), g(every * dpsi)))
        if not flow_levels:
            flow_words = "no flow line: less than ΔΨ = K′ Δh = %s of flow passes through the section" % g(dpsi)
    entries = [(Line2D([], [], color="black", lw=2) if flow_levels else Line2D([], [], ls="none"), flow_words)]
    if flow_levels:
        entries.append((Line2D([], [], color="black", lw=2, marker=">", markersize=8), "direction of flow"))
    entries.append((Line2D([], [], color=EQUIPOTENTIAL, lw=1.5, ls=(0, (7, 4))),
                    "equipotentials, Δh = %s of head apart: $n_d$ = %.3f head drops over H = %s"
                    % (g(dh), drops, g(head_range)) if not layered else
                    "equipotentials, Δh = %s of head apart, over the heads' range H = %s" % (g(dh), g(head_range))))
    if layered:
        entries.append((Line2D([], [], color=OUTLINE, lw=OUTLINE_WIDTH),
                        "the outline of the layers and lenses, where the conductivity changes"))
    box_x_scale = box_w / width
    words_on_top = turns <= 1 and all((s[1] - s[0]) * box_x_scale > 300 for s in segments if s[2] != 0 or recharged)
    if not words_on_top:
        if -1 in signs:
            entries.append((Line2D([], [], color=DISCHARGE, lw=7), "discharge along the top: water leaves the aquifer"))
        if 1 in signs:
            entries.append((Line2D([], [], color=RECHARGE, lw=7), "recharge along the top: water enters the aquifer"))
        if recharged and 0 in signs:
            entries.append((Line2D([], [], color=UNMEASURED, lw=7), "a closed top: no flow through it"))
    if not recharged and (header["hinge_stretch"] or header["leftmost_top_flow"] == 0):
        entries.append((Line2D([], [], color=UNMEASURED, lw=7),
                        "no flow through the top above the solution's error: a hinge line lies somewhere there"
                        if header["hinge_stretch"] else "no flow through the top above the solution's error"))
    if held:
        entries.append((Line2D([], [], color=HELD, lw=7), "held at a head: %s" % ", ".join(
            "%s at %s" % (words, g(value)) for _, words, value in held)))
    labelled = turns > 1 and len(hinges) * 12 <= box_w
    if turns > 1:
        entries.append((Line2D([], [], ls="none"),
                        "the %d hinge lines, where the flow through the top turns: %s"
                        % (turns, "their x over the ticks" if labelled else "ticks, too close together to label")))
    if plain:
        entries.append((Line2D([], [], ls="none"),
                        "$n_f$ / $n_d$ = %s:  Q = K′ H $n_f$ / $n_d$ = %s, the flow through the top, by construction"
                        % (fixed(channels / drops, 4), fixed(conductivity * head_range * channels / drops, 4))))

    figure = Figure(figsize=(WIDTH / DPI, 8), dpi=DPI)
    FigureCanvasAgg(figure)
    legend = figure.legend([e[0] for e in entries], [e[1] for e in entries], loc="lower center",
                           bbox_to_anchor=(0.5, 0.0), frameon=True, fontsize=10, handlelength=3,
                           edgecolor=UNMEASURED, fancybox=False)
    figure.canvas.draw()
    legend_h = math.ceil(legend.get_window_extent().height)
    total = int(MARGIN + TITLE_LINE * (title.count("\n") + 1) + 4 + ABOVE + box_h + BELOW + legend_h + MARGIN)
    if total > MOST_HEIGHT:
        raise Stop("the layout needs %d pixels of height, more than %d; no picture written" % (total, MOST_HEIGHT),
                   common.FAILED)
    figure.set_size_inches(WIDTH / DPI, total / DPI)
    legend.set_bbox_to_anchor((0.5, MARGIN / total), transform=figure.transFigure)

    box_left = LEFT + (BOX_WIDTH - box_w) / 2
    box_bottom = MARGIN + legend_h + BELOW
    axes = figure.add_axes([box_left / WIDTH, box_bottom / total, box_w / WIDTH, box_h / total])
    bar = figure.add_axes([(box_left + box_w + BAR_GAP) / WIDTH, box_bottom / total, BAR_WIDTH / WIDTH,
                           box_h / total])
    figure.text(0.5, 1 - MARGIN / total, title, ha="center", va="top", fontsize=11)
    axes.set_xlim(left, right)
    axes.set_ylim(base, top)
    common.set_ticks(axes.xaxis, left, right, box_w, 90)
    common.set_ticks(axes.yaxis, top, base, box_h, 45)
    axes.tick_params(direction="out", labelsize=10, top=False, right=False)
    if plain:
        axes.set_xlabel("x (column)" if dx == 1 and left == 0.5 else
                        "x, true units (column j at x = %s + (j - 0.5) dx, dx = %s)" % (g(left), g(dx)), fontsize=11)
    else:
        axes.set_xlabel("x, true units (cells %s wide and %s high)" % (g(dx), g(header["dy"])), fontsize=11)
    if layered and drawn <= 1:
        exaggeration = "to the scale of x" if drawn == 1 else "drawn %s times shrunk" % g(1 / drawn)
    else:
        exaggeration = "drawn %s times exaggerated" % g(stretch if squares else drawn)
    axes.set_ylabel("depth, true units (%s)" % exaggeration if box_h >= 360 else
                    "depth, true units\n(%s)" % exaggeration if box_h >= 200 else "depth", fontsize=11)

    # Light colours, diverging about the middle head, so that the dark lines
    # show everywhere: blue where the head is low (water leaves), red where
    # it is high. Under a top of recharge the first row's heads reach up to
    # the face it enters by.
    palette = colors.LinearSegmentedColormap.from_list(
        "heads", [(0, "#4f8fc6"), (0.25, "#a9cbe6"), (0.5, "#f5f5f5"), (0.75, "#f2b39b"), (1, "#d6604d")])
    image = NonUniformImage(axes, interpolation="bilinear", cmap=palette, extent=(left, right, base, top),
                            norm=colors.Normalize(head_low, head_high))
    image.set_data(x, depth, heads)
    axes.add_image(image)
    colour_bar = figure.colorbar(image, cax=bar)
    common.set_ticks(bar.yaxis, head_low, head_high, box_h, 40)
    bar.tick_params(labelsize=10)
    head_words = "head (dimensionless)" if plain else "head, in the unit of x and depth"
    if box_h >= 180 + 60 * (not plain):
        colour_bar.set_label(head_words, fontsize=11)
    else:
        bar.set_title("head", fontsize=10, pad=6)

    if layered:
        # Under the lines of the flow, so that they show across it.
        axes.add_collection(LineCollection(outline.reshape(-1, 2, 2), colors=OUTLINE, linewidths=OUTLINE_WIDTH,
                                           zorder=1.5, capstyle="projecting"))
    if equipotentials:
        equipotential_lines = axes.contour(x, depth, heads, levels=equipotentials, colors=EQUIPOTENTIAL,
                                           linewidths=1.5, linestyles=[(0, (7, 4))])
    if flow_levels:
        flow_lines = axes.contour(corner_x, corner_depth, stream, levels=flow_levels, colors="black",
                                  linewidths=2, linestyles="solid")

    # The top: where water leaves and where it enters, a segment of the bar
    # between two hinges each, and a tick at every hinge. The faces held at
    # a head get a bar just inside the box.
    along_top = blended_transform_factory(axes.transData, axes.transAxes)
    up = 1.0 / box_h  # a pixel above the box, in axes units
    shade = {-1: DISCHARGE, 1: RECHARGE, 0: UNMEASURED}
    axes.add_collection(LineCollection([[(a, 1), (b, 1)] for a, b, _ in segments], colors=[shade[s] for *_, s in segments],
                                       linewidths=7, transform=along_top, clip_on=False, zorder=5,
                                       capstyle="butt"))
    axes.add_collection(LineCollection([[(h, 1 + 6 * up), (h, 1 + 16 * up)] for h in hinges], colors="black",
                                       linewidths=1, transform=along_top, clip_on=False, zorder=5))
    inside_x, inside_z = 4.0 / box_w, 4.0 / box_h
    held_bars = {"left_head": [(inside_x, 0), (inside_x, 1)], "right_head": [(1 - inside_x, 0), (1 - inside_x, 1)],
                 "base_head": [(0, inside_z), (1, inside_z)]}
    if held:
        axes.add_collection(LineCollection([held_bars[name] for name, *_ in held], colors=HELD, linewidths=8,
                                           transform=axes.transAxes, zorder=5, capstyle="butt"))
    top_labels = []
    if single and hinges:
        top_labels.append(axes.text(hinges[0], 1 + 24 * up, "hinge x = %.2f" % hinges[0], transform=along_top,
                                    ha="center", va="bottom", fontsize=10))
    elif single:
        low, high = header["hinge_stretch"][0]
        top_labels.append(axes.text((low + high) / 2, 1 + 24 * up, "hinge in x = %.2f to %.2f" % (low, high),
                                    transform=along_top, ha="center", va="bottom", fontsize=10))
    elif labelled:
        spread = spread_apart(hinges, 12 / box_x_scale, left, right)
        for h, at in zip(hinges, spread):
            top_labels.append(axes.text(at, 1 + 18 * up, "%.2f" % h, transform=along_top, ha="center",
                                        va="bottom", rotation=90, fontsize=8))
    if words_on_top:
        words = {-1: ("discharge: water leaves the aquifer", DISCHARGE), 1: ("recharge: water enters the aquifer", RECHARGE)}
        if recharged:
            words = {1: ("recharge %s per unit length: water enters the aquifer" % g(rate), RECHARGE),
                     -1: ("a flux %s per unit length: water leaves the aquifer" % g(-rate), DISCHARGE),
                     0: ("a closed top: no flow through it", UNMEASURED)}
        for a, b, s in segments:
            if s in words:
                text, colour = words[s]
                top_labels.append(axes.text((a + b) / 2, 1 + 6 * up, text, transform=along_top, ha="center",
                                            va="bottom", fontsize=10, color=colour))
    if box_h >= 60:
        if "base_head" in header:
            axes.text(0.5, 12 * up, "base: head %s, depth %s" % (g(header["base_head"]), g(base)), ha="center",
                      va="bottom", fontsize=9, color="#555555", zorder=4, transform=axes.transAxes)
        else:
            axes.text((left + right) / 2, base, "base: no flow, depth %s" % g(base), ha="center", va="bottom",
                      fontsize=9, color="#555555", zorder=4)

    # Labels of the head on every other equipotential, at the middle of its
    # longest piece as drawn, or nearer an end where the middle is at the
    # top; and arrows on every piece of a flow line long enough to carry
    # one, pointing the way the nearest cell's flux runs.
    to_screen = axes.transData
    # A label does not hide the outline.
    taken = []
    for x0, d0, x1, d1 in outline:
        (a, b), (c, d) = to_screen.transform([(x0, d0), (x1, d1)])
        half = OUTLINE_WIDTH / 2 + 1
        taken.append((min(a, c) - half, min(b, d) - half, max(a, c) + half, max(b, d) + half))
    if equipotentials:
        for level, pieces in zip(equipotentials, equipotential_lines.allsegs):
            if round(level / dh) % 2 or not pieces:
                continue
            piece = max((to_screen.transform(p) for p in pieces), key=lambda s: length(np, s))
            if length(np, piece) == 0:
                continue
            text = g(round(level, 12))
            half = (3.5 * len(text) + 4, 9)
            for fraction in (0.5, 0.35, 0.65, 0.2, 0.8):
                (px, py), _ = along(np, piece, fraction)
                box = (px - half[0], py - half[1], px + half[0], py + half[1])
                inside = (box[0] > box_left and box[2] < box_left + box_w and box[1] > box_bottom
                          and box[3] < box_bottom + box_h - 8)
                if inside and not any(overlap(box, other) for other in taken):
                    taken.append(box)
                    where = to_screen.inverted().transform((px, py))
                    axes.text(where[0], where[1], text, ha="center", va="center", fontsize=9, zorder=6,
                              bbox=dict(boxstyle="square,pad=0.15", facecolor="white", edgecolor="none"))
                    break
    if flow_levels:
        arrow = min(22.0, max(12.0, box_w / 40))
        cells_x, cells_depth = x[1:-1], depth[:-1]
        flux_x, flux_z = heads_block[first:-1, 1:-1, 5], heads_block[first:-1, 1:-1, 6]
        arrows = 0
        for pieces in flow_lines.allsegs:
            for piece in pieces:
                screen = to_screen.transform(piece)
                size = length(np, screen)
                if size < 3 * arrow or arrows >= 600:
                    continue
                for fraction in ((0.25, 0.75) if size > 12 * arrow else (0.5,)):
                    (px, py), (tx, ty) = along(np, screen, fraction)
                    at_x, at_depth = to_screen.inverted().transform((px, py))
                    j = nearest(np, cells_x, at_x)
                    i = nearest(np, cells_depth, at_depth)
                    qx, qz = flux_x[i, j] * box_x_scale, -flux_z[i, j] * box_h / height
                    if not (qx or qz) or tx * qx + ty * qz == 0:
                        continue
                    if tx * qx + ty * qz < 0:
                        tx, ty = -tx, -ty
                    start = to_screen.inverted().transform((px - tx * arrow / 2, py - ty * arrow / 2))
                    end = to_screen.inverted().transform((px + tx * arrow / 2, py + ty * arrow / 2))
                    axes.add_patch(patches.FancyArrowPatch(start, end, arrowstyle="-|>", mutation_scale=22,
                                                           color="black", lw=0, zorder=6, shrinkA=0, shrinkB=0))
                    arrows += 1

    figure.canvas.draw()
    common.check_layout(figure, [
        ("ticks of x", axes.get_xticklabels()),
        ("ticks of depth", axes.get_yticklabels()),
        ("ticks of the head", bar.get_yticklabels()),
        ("labels along the top", top_labels),
    ])
    if recharged:
        note = "a top of recharge %s, no hinge line" % g(rate)
    elif hinges:
        note = "the hinge line%s at x = %s" % ("" if len(hinges) == 1 else "s", ", ".join("%.2f" % h for h in hinges))
    elif turns:
        note = "no hinge line measured, %d stretch%s hiding one" % (turns, "" if turns == 1 else "es")
    elif header["leftmost_top_flow"]:
        note = "no hinge line: the flow through the top keeps one sign"
    else:
        note = "no flow through the top above the solution's error"
    if layered:
        note += "; heterogeneous, not a net of squares, %s" % proportions(drawn)
    return common.png_of(figure), " (%d x %d pixels): %s" % (WIDTH, total, note)


def length(np, points):
    return float(np.sum(np.hypot(*np.diff(points, axis=0).T))) if len(points) > 1 else 0.0


def along(np, points, fraction):
    """The point a fraction along a polyline as drawn, and its direction
    there as a unit vector."""
    steps = np.hypot(*np.diff(points, axis=0).T)
    reach = np.concatenate(([0.0], np.cumsum(steps)))
    target = fraction * reach[-1]
    k = int(min(max(np.searchsorted(reach, target), 1), len(points) - 1))
    while steps[k - 1] == 0 and k < len(steps):
        k += 1
    a, b = points[k - 1], points[k]
    t = (target - reach[k - 1]) / steps[k - 1] if steps[k - 1] else 0.0
    direction = (b - a) / (steps[k - 1] or 1.0)
    return a + t * (b - a), direction


def nearest(np, values, value):
    k = int(np.searchsorted(values, value))
    if k <= 0:
        return 0
    if k >= len(values):
        return len(values) - 1
    return k if values[k] - value < value - values[k - 1] else k - 1


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def spread_apart(values, gap, low, high):
    """Positions for labels of sorted values, each at least `gap` from the
    next, within [low, high], each as near its value as that allows."""
    at = []
    for v in values:
        at.append(max(v, at[-1] + gap) if at else v)
    for k in range(len(at) - 1, -1, -1):
        limit = high if k == len(at) - 1 else at[k + 1] - gap
        at[k] = min(at[k], limit)
    return [max(a, low) for a in at]


if __name__ == "__main__":
    sys.exit(common.run(NAME, USAGE, draw))
