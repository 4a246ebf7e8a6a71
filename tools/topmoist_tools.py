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
    whole and a failure leaves the old one; a file replaced so keeps its
    permissions and group, as editors keep them. A link is followed and the
    file it names replaced, the link kept. Anything else is written in place
    as a stream, since a new file put at its name would replace a device or
    a FIFO: a descriptor's name (standard output as "-", /dev/stdout,
    /dev/fd/N) goes to that descriptor itself, as a shell's redirection
    would, so that a file opened for appending is not cut. A directory is
    refused.

    Every name is opened relative to a descriptor of its directory, never
    as an absolute path, so that a working directory deeper than the
    system takes in one path (PATH_MAX) works as it does for the program."""
    descriptor = descriptor_named(path)
    if descriptor is not None:
        sys.stdout.flush()
        with os.fdopen(os.dup(descriptor), "wb") as file:
            yield file
        return
    directory, name = final_place(path)
    try:
        try:
            status = os.stat(name, dir_fd=directory)
        except FileNotFoundError:
            status = None
        if status is not None and stat.S_ISDIR(status.st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        if status is not None and not stat.S_ISREG(status.st_mode):
            handle = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666,
                             dir_fd=directory)
            with os.fdopen(handle, "wb") as file:
                yield file
            return
        handle, scratch = scratch_beside(directory, program)
        try:
            with os.fdopen(handle, "wb") as file:
                # Set at once, since the caller may close the file as it ends.
                take_permissions(handle, status)
                yield file
            os.replace(scratch, name, src_dir_fd=directory, dst_dir_fd=directory)
        except BaseException:
            os.unlink(scratch, dir_fd=directory)
            raise
    finally:
        os.close(directory)


# The system's own bound on the links followed for one name.
MAX_LINKS = 40


def open_directory(name, directory=None):
    return os.open(name or ".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=directory)


def final_place(path):
    """A descriptor of the directory that holds the file a name stands for,
    once links are followed, and the file's name in it. Each link is read
    relative to the directory it lies in, as the system reads it."""
    head, name = os.path.split(path)
    if not name:  # "out/" can name only a directory
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    directory = open_directory(head)
    try:
        for _ in range(MAX_LINKS):
            try:
                target = os.readlink(name, dir_fd=directory)
            except OSError as error:
                if error.errno in (errno.ENOENT, errno.EINVAL):
                    return directory, name  # no such file yet, or not a link
                raise
            head, name = os.path.split(target)
            if not name:  # a link to "dir/" names a directory
                raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
            if head:
                inner = open_directory(head, directory)
                os.close(directory)
                directory = inner
    except BaseException:
        os.close(directory)
        raise
    os.close(directory)
    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), path)


def scratch_beside(directory, program):
    """A new file of this user's alone in the directory, hidden and named
    after the program, and its name."""
    for _ in range(100):
        name = f".{program}-{os.urandom(6).hex()}"
        try:
            return os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600,
                           dir_fd=directory), name
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "no free name for a scratch file", f".{program}-*")


def take_permissions(handle, replaced):
    """The permissions a new output takes: a new file's are what the umask
    leaves of read and write for all; a replaced file's are its own, with its
    group. Where the group cannot be kept (the user is not one of its
    members), the group's permissions are dropped rather than given to the
    user's own group. Set-user and set-group bits are not carried over."""
    if replaced is None:
        os.fchmod(handle, 0o666 & ~current_umask())
        return
    mode = stat.S_IMODE(replaced.st_mode) & 0o777
    if os.fstat(handle).st_gid != replaced.st_gid:
        try:
            os.fchown(handle, -1, replaced.st_gid)
        except PermissionError:
            mode &= ~0o070
    os.fchmod(handle, mode)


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
