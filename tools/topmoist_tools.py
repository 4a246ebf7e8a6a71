"""What topmoist-weather and topmoist-plot share: how a file name is shown in
a message, and how an output is written, by one rule for every kind of name.

The tools load this file by its path, beside them in the source tree or in
share/topmoist once installed; it is not a module for other programs.
"""
import contextlib
import errno
import os
import re
import stat
import sys
import tempfile


def shown(name):
    """A file name or text as a message shows it: as it is when it is all
    printable text, else in the shell's $'...' form with every byte that is not
    (bytes that are not UTF-8, control characters) as an octal escape, as
    bash's printf %q writes it, so that the name can be pasted back."""
    if name.isprintable():
        return name
    escaped = []
    for character in name:
        if character in "'\\":
            escaped.append("\\" + character)
        elif character.isprintable():
            escaped.append(character)
        else:
            escaped.extend(f"\\{byte:03o}" for byte in os.fsencode(character))
    return "$'" + "".join(escaped) + "'"


# Names that stand for a descriptor of this process: /dev/stdout is a link to
# /proc/self/fd/1, and /dev/fd to /proc/self/fd.
DESCRIPTOR_NAME = re.compile(rf"/dev/fd/([0-9]+)|/proc/(?:self|thread-self|{os.getpid()})"
                             r"/fd/([0-9]+)")


def descriptor_named(path):
    """The descriptor of this process that the name stands for, directly or
    through links ("-" standing for standard output), else None."""
    if path == "-":
        return 1
    name = os.path.abspath(path)
    for _ in range(40):  # the system's own bound on the links of one name
        match = DESCRIPTOR_NAME.fullmatch(name)
        if match:
            return int(match[1] or match[2])
        try:
            target = os.readlink(name)
        except OSError:
            return None
        name = os.path.normpath(os.path.join(os.path.dirname(name), target))
    return None


@contextlib.contextmanager
def output_file(path, program):
    """The output, opened for writing in binary by one rule for every kind of
    name. A regular file, or a name that does not exist yet, is written
    beside its place (in a hidden file named after the program) and moved
    there when complete, so that a reader sees the old file or the new one
    whole and a failure leaves the old one; a link is followed and the file
    it names replaced, the link kept. Anything else is written in place as a
    stream, since a new file put at its name would replace a device or a
    FIFO: a descriptor's name (standard output as "-", /dev/stdout,
    /dev/fd/N) goes to that descriptor itself, as a shell's redirection
    would, so that a file opened for appending is not cut. A directory is
    refused."""
    descriptor = descriptor_named(path)
    if descriptor is not None:
        sys.stdout.flush()
        with os.fdopen(os.dup(descriptor), "wb") as file:
            yield file
        return
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        mode = None
    if mode is not None and stat.S_ISDIR(mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if mode is not None and not stat.S_ISREG(mode):
        with open(path, "wb") as file:
            yield file
        return
    target = os.path.realpath(path)
    handle, scratch = tempfile.mkstemp(prefix=f".{program}-", dir=os.path.dirname(target))
    try:
        with os.fdopen(handle, "wb") as file:
            yield file
        os.chmod(scratch, 0o666 & ~current_umask())
        os.replace(scratch, target)
    except BaseException:
        os.unlink(scratch)
        raise


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def writes_over(output, source):
    """Whether an output would take the place of the file it is made from."""
    if os.path.abspath(output) == os.path.abspath(source):
        return True
    try:
        return stat.S_ISREG(os.stat(output).st_mode) and os.path.samefile(output, source)
    except OSError:
        return False


# The bytes a field's log name spells as "%XX": those a file name cannot hold
# or that some system reads as structure (control bytes, the separators of
# POSIX and Windows, the characters Windows refuses), and "%" itself, so that
# no two fields share a log and no log leaves output/.
LOG_ESCAPED = frozenset(range(0x20)) | {0x7F} | frozenset(b'/\\%:*?"<>|')
LOG_SPELLING = [b"%%%02X" % byte if byte in LOG_ESCAPED else bytes([byte]) for byte in range(256)]
# A file name's component limit, and where a longer escaped name is cut: the
# cut, "%~" and 16 hex digits of the hash, and ".log" fill 255 bytes.
NAME_MAX = 255
LOG_CUT = 233


def fnv1a_64(data):
    """The 64-bit FNV-1a hash of the bytes."""
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def log_file_name(field):
    """The file name, within output/, of a field's console log, from the
    field's name as bytes. topmoist-batch names its logs by the same rule."""
    escaped = b"".join(map(LOG_SPELLING.__getitem__, field))
    if escaped.startswith(b"."):  # no log is ".", ".." or hidden
        escaped = b"%2E" + escaped[1:]
    if len(escaped) + len(b".log") > NAME_MAX:
        # The cut does not split a "%XX"; "%~" cannot occur otherwise.
        cut = escaped.rfind(b"%", LOG_CUT - 2, LOG_CUT)
        escaped = escaped[:cut if cut >= 0 else LOG_CUT] + b"%~" + b"%016x" % fnv1a_64(field)
    return escaped + b".log"


def log_name(field):
    """Where a field's console text and report go, relative to the working
    directory of its run."""
    return b"output/" + log_file_name(field)
