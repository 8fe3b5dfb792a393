"""What the plot scripts share: the command line, the input read line by
line within bounds, messages that echo no raw control byte, a layout
checked for clipped or overprinted text, and a picture that reaches its file
whole or not at all.

A script runs as run(name, usage, draw): draw(source, picture) reads the
input from source (a Source), draws, and returns the picture's PNG bytes
and a note for the closing message. Exit status 0 when the picture was
written, 1 when it could not be drawn or written, 2 for a usage error or a
refused input or destination.

The picture is drawn in memory, checked whole (a PNG from its signature to
its end chunk), written into a temporary file made beside the destination
and renamed onto it: the destination is either the old file or the new
picture, never a part. A destination that is the input, an empty name, a
folder, a device, a FIFO, a socket, a symbolic link or a write-protected
file is refused and left alone. On any failure or signal the script removes
what it made and nothing else.
"""

import os
import signal
import stat
import sys
import tempfile
import warnings

REFUSED = 2
FAILED = 1

# No valid line of either input is longer: a field's line is at most 8
# numbers of 24 characters, aquifer2d's column header 604 bytes.
LONGEST_LINE = 1024

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_END = b"\x00\x00\x00\x00IEND\xaeB`\x82"


class Stop(Exception):
    """Ends the script with a one-line message and an exit status."""

    def __init__(self, message, status=REFUSED):
        super().__init__(message)
        self.status = status


def shown(text):
    """Text or bytes as one line of printable ASCII: a backslash doubled,
    a newline, tab or carriage return as \\n, \\t, \\r, any other byte that
    is not printable ASCII as a C octal escape (\\033, \\303)."""
    data = os.fsencode(text) if isinstance(text, str) else bytes(text)
    parts = []
    for byte in data:
        if byte == 0x5C:
            parts.append("\\\\")
        elif byte == 0x0A:
            parts.append("\\n")
        elif byte == 0x09:
            parts.append("\\t")
        elif byte == 0x0D:
            parts.append("\\r")
        elif 0x20 <= byte < 0x7F:
            parts.append(chr(byte))
        else:
            parts.append("\\%03o" % byte)
    return "".join(parts)


def quoted(text):
    return "'" + shown(text) + "'"


class Source:
    """The input: a file, or standard input for '-', read a line at a time
    with CR LF taken as LF. `name` is what messages call it; `identity` the
    device and inode of a regular file, so that the picture never replaces
    it; `line` the number of the last line read."""

    def __init__(self, path, closed):
        self.line = 0
        if path == "-":
            self.name = "standard input"
            if 0 in closed:
                raise Stop("standard input is closed; give a file, or send the input to it")
            if os.isatty(0):
                raise Stop("standard input is a terminal; give a file, or send the input to it")
            fd = os.dup(0)
        else:
            self.name = quoted(path)
            if path == "":
                raise Stop("the input's file name is empty")
            try:
                fd = os.open(path, os.O_RDONLY)
            except OSError as error:
                raise Stop("cannot read %s: %s" % (self.name, error.strerror)) from None
        info = os.fstat(fd)
        if stat.S_ISDIR(info.st_mode):
            os.close(fd)
            raise Stop("%s is a folder, not an input file" % self.name)
        self.identity = (info.st_dev, info.st_ino) if stat.S_ISREG(info.st_mode) else None
        self.file = os.fdopen(fd, "rb", buffering=1 << 16)

    def readline(self):
        """The next line with its LF, b'' at the end of the input."""
        try:
            text = self.file.readline(LONGEST_LINE + 1)
        except OSError as error:
            raise Stop("cannot read %s: %s" % (self.name, error.strerror)) from None
        if text:
            self.line += 1
            if len(text) > LONGEST_LINE:
                raise Stop("%s: line %d is longer than any line it may hold: %s..."
                           % (self.name, self.line, quoted(text[:40])))
        if text.endswith(b"\r\n"):
            text = text[:-2] + b"\n"
        return text

    def close(self):
        self.file.close()


def write_message(name, text):
    """One line on standard error, if it can take it."""
    try:
        os.write(2, ("%s: %s\n" % (name, text)).encode("ascii", "backslashreplace"))
    except OSError:
        pass


def standard_streams():
    """The standard descriptors that are closed, each then held by
    /dev/null, so that no file this script opens becomes its standard
    output."""
    closed = set()
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            closed.add(fd)
    for fd in sorted(closed):
        held = os.open(os.devnull, os.O_RDWR)
        if held != fd:
            os.dup2(held, fd)
            os.close(held)
    return closed


def file_kind(mode):
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def check_destination(picture, source, closed):
    """Refuses a destination the picture may not replace."""
    if picture == "-":
        if 1 in closed:
            raise Stop("standard output is closed; give a file name for the picture")
        if os.isatty(1):
            raise Stop("standard output is a terminal; give a file name, or send it to a file")
        info = os.fstat(1)
        if source.identity == (info.st_dev, info.st_ino):
            raise Stop("standard output is the input, %s; the picture would overwrite it" % source.name)
        return
    name = quoted(picture)
    if picture == "":
        raise Stop("the picture's file name is empty")
    folder, base = os.path.split(picture)
    if base in ("", ".", ".."):
        raise Stop("%s names a folder, not a picture file; it is left alone" % name)
    try:
        info = os.lstat(picture)
    except FileNotFoundError:
        info = None
    except OSError as error:
        raise Stop("cannot use %s: %s" % (name, error.strerror)) from None
    if info is not None:
        if stat.S_ISLNK(info.st_mode):
            raise Stop("%s is a symbolic link; give the file it points to, or a new name" % name)
        if stat.S_ISDIR(info.st_mode):
            raise Stop("%s is a folder, not a picture file; it is left alone" % name)
        if not stat.S_ISREG(info.st_mode):
            raise Stop("%s is %s, not a picture file; it is left alone" % (name, file_kind(info.st_mode)))
        if source.identity == (info.st_dev, info.st_ino):
            raise Stop("%s is the input; the picture would replace it, so it is left alone" % name)
        # Write-protected by its mode even for root, as rm(1) takes it.
        if not info.st_mode & stat.S_IWUSR or not os.access(picture, os.W_OK):
            raise Stop("%s is write-protected; it is left alone" % name)
    folder = folder or "."
    if not os.path.isdir(folder):
        raise Stop("there is no folder %s for %s" % (quoted(folder), name))
    if not os.access(folder, os.W_OK | os.X_OK):
        raise Stop("cannot write in the folder %s; %s is left as it was" % (quoted(folder), name))


def whole_png(data):
    return len(data) > len(PNG_SIGNATURE) + 49 and data.startswith(PNG_SIGNATURE) and data.endswith(PNG_END)


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def put_in_place(picture, data, source, closed):
    """Writes the picture beside its destination and renames it onto it."""
    if picture == "-":
        try:
            write_all(1, data)
        except OSError as error:
            raise Stop("could not write the picture to standard output: %s" % error.strerror, FAILED) from None
        return
    name = quoted(picture)
    folder = os.path.dirname(picture) or "."
    base = os.path.basename(picture)
    try:
        fd, temporary = tempfile.mkstemp(prefix="." + base[:200] + ".", dir=folder)
    except OSError as error:
        raise Stop("cannot make a file in %s: %s; %s is left as it was"
                   % (quoted(folder), error.strerror, name), FAILED) from None
    placed = False
    try:
        try:
            write_all(fd, data)
            # mkstemp makes the file private; a picture gets the mode a new
            # file would.
            mask = os.umask(0)
            os.umask(mask)
            os.fchmod(fd, 0o666 & ~mask)
            os.fsync(fd)
        except OSError as error:
            raise Stop("could not write into %s: %s; %s is left as it was"
                       % (quoted(folder), error.strerror, name), FAILED) from None
        finally:
            os.close(fd)
        with open(temporary, "rb") as check:
            if not whole_png(check.read()):
                raise Stop("the copy in %s is not whole; %s is left as it was" % (quoted(folder), name), FAILED)
        # Checked again just before the rename, which replaces only a file.
        check_destination(picture, source, closed)
        try:
            os.replace(temporary, picture)
        except OSError as error:
            raise Stop("could not rename the picture onto %s: %s; it is left as it was"
                       % (name, error.strerror), FAILED) from None
        placed = True
    finally:
        if not placed:
            try:
                os.unlink(temporary)
            except OSError:
                pass


def load_matplotlib():
    """matplotlib's Figure on the Agg backend, without pyplot's state."""
    try:
        import matplotlib

        matplotlib.use("Agg")
        from matplotlib.figure import Figure
    except ImportError:
        raise Stop("matplotlib is needed; install it, as root, with: apt-get install python3-matplotlib",
                   FAILED) from None
    return Figure


def png_of(figure):
    import io

    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=figure.dpi)
    data = buffer.getvalue()
    if not whole_png(data):
        raise Stop("matplotlib drew no whole picture; no picture written", FAILED)
    return data


def round_step(step):
    """A round number near a positive step: 1, 2, 2.5 or 5 times a power of ten."""
    import math

    unit = 10.0 ** math.floor(math.log10(step))
    ratio = step / unit
    for bound, factor in ((1.5, 1.0), (2.25, 2.0), (3.5, 2.5), (7.5, 5.0)):
        if ratio < bound:
            return factor * unit
    return 10.0 * unit


def tick_text(value, step):
    """A tick's value with no more digits than its step needs."""
    if abs(value) < step * 1e-9:
        return "0"
    return "%.8g" % value


def set_ticks(axis, low, high, pixels, spacing):
    """Round ticks at least `spacing` pixels apart, each a short text."""
    from matplotlib import ticker

    count = max(1, int(pixels // spacing))
    locator = ticker.MaxNLocator(nbins=count, steps=[1, 2, 2.5, 5, 10])
    values = [v for v in locator.tick_values(min(low, high), max(low, high))
              if min(low, high) - 1e-9 * abs(high - low) <= v <= max(low, high) + 1e-9 * abs(high - low)]
    step = abs(values[1] - values[0]) if len(values) > 1 else abs(high - low) or 1.0
    axis.set_major_locator(ticker.FixedLocator(values))
    axis.set_major_formatter(ticker.FixedFormatter([tick_text(v, step) for v in values]))
    axis.set_minor_locator(ticker.NullLocator())


def check_layout(figure, groups):
    """Every text inside the picture, and none of the texts of a group over
    another: the ticks of an axis, the labels along the top."""
    renderer = figure.canvas.get_renderer()
    width, height = figure.canvas.get_width_height()

    def boxes(artists):
        found = []
        for artist in artists:
            if artist.get_visible() and (not hasattr(artist, "get_text") or artist.get_text()):
                found.append((artist, artist.get_window_extent(renderer)))
        return found

    every = list(figure.texts) + list(figure.legends)
    for axes in figure.axes:
        every += [axes.title, axes._left_title, axes._right_title, axes.xaxis.label, axes.yaxis.label,
                  axes.xaxis.get_offset_text(), axes.yaxis.get_offset_text()]
        every += list(axes.texts) + axes.get_xticklabels() + axes.get_yticklabels()
        every += [axes.get_legend()] if axes.get_legend() else []
    for artist, box in boxes(every):
        if box.x0 < -0.5 or box.y0 < -0.5 or box.x1 > width + 0.5 or box.y1 > height + 0.5:
            what = artist.get_text() if hasattr(artist, "get_text") else "the legend"
            raise Stop("the layout put %s outside the picture; no picture written" % quoted(what), FAILED)
    for name, artists in groups:
        placed = boxes(artists)
        for k in range(len(placed)):
            for other in range(k + 1, len(placed)):
                if placed[k][1].overlaps(placed[other][1]):
                    raise Stop("the layout overprints the %s; no picture written" % name, FAILED)


def run(name, usage, draw):
    """Runs a plot script: `usage` is its usage line, `draw(source,
    picture)` returns the PNG and a note for the message."""
    closed = standard_streams()

    # A signal ends the run as an exception, so that what it made is removed.
    def on_signal(number, frame):
        raise SystemExit(128 + number)

    for number in (signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, on_signal)
    arguments = sys.argv[1:]
    if arguments in (["--help"], ["-h"]):
        try:
            write_all(1, (usage + "\n").encode())
        except OSError:
            return FAILED
        return 0
    if arguments[:1] == ["--"]:
        arguments = arguments[1:]
    elif any(a.startswith("-") and a != "-" for a in arguments):
        write_message(name, "unknown option %s\nUsage: %s" % (quoted(next(
            a for a in arguments if a.startswith("-") and a != "-")), usage))
        return REFUSED
    if len(arguments) != 2:
        write_message(name, "it takes an input and a picture, %d argument%s given\nUsage: %s"
                      % (len(arguments), "" if len(arguments) == 1 else "s", usage))
        return REFUSED
    input_path, picture = arguments
    source = None
    try:
        source = Source(input_path, closed)
        check_destination(picture, source, closed)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            data, note = draw(source)
        said = [w for w in caught if not issubclass(w.category, (DeprecationWarning, PendingDeprecationWarning))]
        if said:
            raise Stop("matplotlib warned: %s; no picture written"
                       % shown(str(said[0].message).splitlines()[0] if str(said[0].message) else said[0].category.__name__),
                       FAILED)
        put_in_place(picture, data, source, closed)
    except Stop as stop:
        write_message(name, str(stop))
        return stop.status
    except KeyboardInterrupt:
        return 130
    except MemoryError:
        write_message(name, "out of memory; no picture written")
        return FAILED
    except Exception as error:  # a fault of this script or of matplotlib, said on one line
        write_message(name, "could not draw the picture: %s: %s; no picture written"
                      % (type(error).__name__, shown(str(error).splitlines()[0] if str(error) else "")))
        return FAILED
    finally:
        if source is not None:
            source.close()
    if picture != "-":
        write_message(name, "wrote %s%s" % (quoted(picture), note))
    return 0
