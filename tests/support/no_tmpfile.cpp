// Loaded ahead of the C library into the program under test (LD_PRELOAD): an
// open that asks for a file without a name is refused as by a file system
// that cannot make one, so the program's other way to a scratch file is taken.
// Each refusal appends a line to the file named by TOPMOIST_TEST_REFUSALS, so
// the test knows the refusal happened.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

void note_refusal() {
  const char* log = std::getenv("TOPMOIST_TEST_REFUSALS");
  if (log == nullptr) return;
  auto next = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, "open"));
  int fd = next(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] auto written = ::write(fd, "O_TMPFILE\n", 10);
  ::close(fd);
}

int open_unless_nameless(const char* symbol, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    note_refusal();
    errno = EOPNOTSUPP;
    return -1;
  }
  auto next = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, symbol));
  return next(path, flags, mode);
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_unless_nameless("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_unless_nameless("open64", path, flags, mode);
}
