"""What the tests of the weather builder and the plot tool share: an output
named by every kind of node, and the peak memory of a run of a tool."""
import ctypes
import os
import shutil
import stat
import subprocess
import tempfile

GNU_TIME = "/usr/bin/time"
MIB = 1 << 20


def peak_memory(command, **options):
    """The finished process and its peak resident memory in bytes, as GNU time
    measures it."""
    if not os.access(GNU_TIME, os.X_OK):
        raise AssertionError(f"{GNU_TIME} is missing; install Debian's time to run this test")
    with tempfile.NamedTemporaryFile("r") as record:
        done = subprocess.run([GNU_TIME, "-o", record.name, "-f", "%M", *command],
                              capture_output=True, **options)
        return done, int(record.read().split()[-1]) * 1024


# prctl's request to drop a capability from the bounding set, and the
# capability to change a file's owner and group to any (linux/capability.h).
PR_CAPBSET_DROP = 24
CAP_CHOWN = 0


def run_in(directory, command, how, **options):
    """subprocess.run in a working directory, how["cwd"] where given, which
    may be deeper than the system takes in one path (PATH_MAX): the child
    enters it one component at a time before the command starts. With
    how["chown"] False the command runs without the capability to give a
    file a group that is not its user's (which root otherwise has)."""
    directory = how.get("cwd") or directory

    def enter():
        if directory.startswith("/"):
            os.chdir("/")
        for component in directory.split("/"):
            if component:
                os.chdir(component)
        if not how.get("chown", True):
            libc = ctypes.CDLL(None, use_errno=True)
            if libc.prctl(PR_CAPBSET_DROP, CAP_CHOWN, 0, 0, 0) != 0:
                raise OSError(ctypes.get_errno(), "cannot drop CAP_CHOWN")
    return subprocess.run(command, preexec_fn=enter, **options)


def deep_directory(top, depth=25):
    """A directory under `top` whose path is longer than PATH_MAX (4096), made
    one component at a time, and its path."""
    component = "d" * 200
    handle = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(depth):
            os.mkdir(component, dir_fd=handle)
            inner = os.open(component, os.O_RDONLY | os.O_DIRECTORY, dir_fd=handle)
            os.close(handle)
            handle = inner
    finally:
        os.close(handle)
    return os.path.join(top, *[component] * depth)


def read_deep(path):
    """The bytes of a file whose path may pass PATH_MAX."""
    directory, name = os.path.split(path)
    handle = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
    try:
        for component in directory.split("/"):
            if component:
                inner = os.open(component, os.O_RDONLY | os.O_DIRECTORY, dir_fd=handle)
                os.close(handle)
                handle = inner
        with open(os.open(name, os.O_RDONLY, dir_fd=handle), "rb") as file:
            return file.read()
    finally:
        os.close(handle)


def sparse_file(path, head, size):
    """A file of `size` bytes that begins with `head` and holds NULs after it,
    made in an instant and without taking the disk's space."""
    with open(path, "wb") as file:
        file.write(head)
        file.truncate(size)
    return path


def device_node(test, path, major, minor):
    """A character device node made here; the test is skipped, with the reason,
    where the system lets no one but root make one or the file system does
    not open device nodes."""
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(major, minor))
        os.close(os.open(path, os.O_WRONLY))
    except PermissionError as error:
        test.skipTest(f"cannot make and open a device node in {os.path.dirname(path)} "
                      f"({error.strerror}): it takes root and a file system without nodev")
    return path


class OutputKinds:
    """A mixin for a unittest.TestCase: the tool writes its output by one rule
    whatever the name given. `write(target, stdout)` runs the tool with the
    output `target` from the directory `self.outputs`, and returns the
    finished process; `expected` is the output's bytes, and `printed` what
    the tool prints on standard output when its output goes elsewhere.
    `write` takes the keywords of run_in's `how` too: cwd=, a working
    directory other than `self.outputs`, which may be deeper than PATH_MAX,
    and chown=False."""

    def check_output_kinds(self, write, expected, tool, printed=b""):
        self.outputs = tempfile.mkdtemp(prefix="topmoist-outputs-")
        self.addCleanup(shutil.rmtree, self.outputs)
        cases = (self.into_regular_files, self.into_links, self.into_a_fifo,
                 self.into_standard_output, self.into_devices, self.into_a_directory,
                 self.over_a_file_of_other_permissions, self.over_a_group_not_the_users,
                 self.over_hard_links,
                 self.in_a_directory_deeper_than_path_max)
        for case in cases:
            with self.subTest(case.__name__):
                shutil.rmtree(self.outputs)
                os.mkdir(self.outputs)
                self.printed = printed
                case(write, expected, tool)

    def here(self, name):
        return os.path.join(self.outputs, name)

    def written(self, done, tool, expected_stdout=None):
        expected_stdout = self.printed if expected_stdout is None else expected_stdout
        self.assertEqual((done.returncode, done.stderr, done.stdout), (0, b"", expected_stdout),
                         f"{tool} failed")

    def read_back(self, name):
        with open(self.here(name), "rb") as file:
            return file.read()

    def into_regular_files(self, write, expected, tool):
        self.written(write("new.out", subprocess.PIPE), tool)
        with open(self.here("old.out"), "wb") as file:
            file.write(b"old content\n")
        self.written(write("old.out", subprocess.PIPE), tool)
        for name in ("new.out", "old.out"):
            self.assertEqual(self.read_back(name), expected)
        # Each is put in place whole, and no scratch file is left beside them.
        self.assertEqual(sorted(os.listdir(self.outputs)), ["new.out", "old.out"])

    def into_links(self, write, expected, tool):
        os.makedirs(self.here("kept"))
        with open(self.here("kept/target.out"), "wb") as file:
            file.write(b"old content\n")
        os.symlink("kept/target.out", self.here("link.out"))
        os.symlink("kept/none.out", self.here("dangling.out"))
        for link, target in (("link.out", "kept/target.out"), ("dangling.out", "kept/none.out")):
            self.written(write(link, subprocess.PIPE), tool)
            self.assertTrue(os.path.islink(self.here(link)))
            self.assertEqual(os.readlink(self.here(link)), target)
            self.assertEqual(self.read_back(target), expected)
        self.assertEqual(sorted(os.listdir(self.here("kept"))), ["none.out", "target.out"])

    def into_a_fifo(self, write, expected, tool):
        os.mkfifo(self.here("fifo"))
        reader = subprocess.Popen(["cat", self.here("fifo")], stdout=subprocess.PIPE)
        try:
            self.written(write("fifo", subprocess.PIPE), tool)
            self.assertEqual(reader.communicate(timeout=60)[0], expected)
        finally:
            reader.kill()
            reader.wait()
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.here("fifo")).st_mode))
        self.assertEqual(os.listdir(self.outputs), ["fifo"])

    def into_standard_output(self, write, expected, tool):
        self.written(write("-", subprocess.PIPE), tool, expected)
        self.assertEqual(os.listdir(self.outputs), [])
        # /dev/stdout is the descriptor itself: a file the caller opened for
        # appending keeps what it held, and is not replaced.
        with open(self.here("log"), "wb") as file:
            file.write(b"before\n")
        with open(self.here("log"), "ab") as log:
            done = write("/dev/stdout", log)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(self.read_back("log"), b"before\n" + expected)
        self.assertEqual(os.listdir(self.outputs), ["log"])

    def into_devices(self, write, expected, tool):
        null = device_node(self, self.here("mynull"), 1, 3)
        full = device_node(self, self.here("myfull"), 1, 7)
        self.written(write("mynull", subprocess.PIPE), tool)
        done = write("myfull", subprocess.PIPE)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, self.printed,
                          f"{tool}: cannot write myfull: No space left on device\n".encode()))
        for node, device in ((null, (1, 3)), (full, (1, 7))):
            status = os.lstat(node)
            self.assertTrue(stat.S_ISCHR(status.st_mode), node)
            self.assertEqual((os.major(status.st_rdev), os.minor(status.st_rdev)), device)
        self.assertEqual(sorted(os.listdir(self.outputs)), ["myfull", "mynull"])

    def into_a_directory(self, write, expected, tool):
        os.makedirs(self.here("folder"))
        done = write("folder", subprocess.PIPE)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, b"", f"{tool}: cannot write folder: Is a directory\n".encode()))
        self.assertEqual(os.listdir(self.outputs), ["folder"])
        self.assertEqual(os.listdir(self.here("folder")), [])

    def over_a_file_of_other_permissions(self, write, expected, tool):
        """A replaced file keeps its permissions and, where the user may give
        it, its group; a new one takes the umask's."""
        # A group other than the user's own: one the user is a member of, or
        # for root any group (nogroup's).
        groups = [group for group in os.getgroups() if group != os.getegid()]
        if os.geteuid() == 0:
            groups = [65534]
        for mode, group in ((0o600, None), (0o640, groups[0] if groups else None), (0o444, None)):
            with open(self.here("old.out"), "wb") as file:
                file.write(b"old content\n")
            os.chmod(self.here("old.out"), mode)
            if group is not None:
                os.chown(self.here("old.out"), -1, group)
            before = os.stat(self.here("old.out"))
            self.written(write("old.out", subprocess.PIPE), tool)
            after = os.stat(self.here("old.out"))
            self.assertEqual(self.read_back("old.out"), expected)
            self.assertNotEqual(after.st_ino, before.st_ino)  # replaced, not written over
            self.assertEqual((stat.S_IMODE(after.st_mode), after.st_gid),
                             (mode, before.st_gid), f"mode {mode:o}")
        mask = os.umask(0o027)
        try:
            self.written(write("new.out", subprocess.PIPE), tool)
        finally:
            os.umask(mask)
        self.assertEqual(stat.S_IMODE(os.stat(self.here("new.out")).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(self.outputs)), ["new.out", "old.out"])

    def over_a_group_not_the_users(self, write, expected, tool):
        """Where the user may not give the new file the old one's group, the
        group's permissions are left out rather than given to the user's own
        group. Root may give any group, so the tool runs without that power."""
        if os.geteuid() != 0:
            self.skipTest("needs root, to make a file of a group the user is not in")
        with open(self.here("old.out"), "wb") as file:
            file.write(b"old content\n")
        os.chown(self.here("old.out"), -1, 65534)
        os.chmod(self.here("old.out"), 0o664)
        try:
            done = write("old.out", subprocess.PIPE, chown=False)
        except subprocess.SubprocessError as error:  # a container without CAP_SETPCAP
            self.skipTest(f"cannot start the tool without CAP_CHOWN: {error}")
        self.written(done, tool)
        after = os.stat(self.here("old.out"))
        self.assertEqual(self.read_back("old.out"), expected)
        self.assertEqual((stat.S_IMODE(after.st_mode), after.st_gid), (0o604, os.getegid()))

    def over_hard_links(self, write, expected, tool):
        """The name given gets the new file whole; the file's other names keep
        the old content, as the manual page says."""
        with open(self.here("old.out"), "wb") as file:
            file.write(b"old content\n")
        os.link(self.here("old.out"), self.here("other.out"))
        self.written(write("old.out", subprocess.PIPE), tool)
        self.assertEqual(self.read_back("old.out"), expected)
        self.assertEqual(self.read_back("other.out"), b"old content\n")

    def in_a_directory_deeper_than_path_max(self, write, expected, tool):
        deep = deep_directory(self.outputs)
        self.assertGreater(len(deep), 4096)
        for _ in ("new", "replaced"):
            self.written(write("kinds.out", subprocess.PIPE, cwd=deep), tool)
            self.assertEqual(read_deep(os.path.join(deep, "kinds.out")), expected)
