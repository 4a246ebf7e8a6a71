// The yardstick for a run's speed: per weather record only the file operations
// the program cannot avoid (a scratch file created, written, rewound, read and
// removed, one daily record written), with no parsing and no formatting.
// The scratch cycle is the program's own (a file created without a name, which
// goes with its descriptor), or with "named" the older one: a file created
// under a fresh name and unlinked after use, kept as a second yardstick.
//
//   floor WEATHER DAILY SCRATCH_DIR [named]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  const bool named = argc == 5 && std::string_view(argv[4]) == "named";
  if (argc != 4 && !named) {
    std::fprintf(stderr, "usage: floor WEATHER DAILY SCRATCH_DIR [named]\n");
    return 2;
  }
  int weather = open(argv[1], O_RDONLY | O_CLOEXEC);
  int daily = open(argv[2], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (weather < 0 || daily < 0) return 1;
  std::string bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(weather, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<std::size_t>(n));

  const std::string scratch_prefix = std::string(argv[3]) + "/flr";
  std::string staged(103, ' ');
  std::string record(89, ' ');
  staged[101] = record[87] = '\r';
  staged[102] = record[88] = '\n';
  char back[128];
  unsigned counter = static_cast<unsigned>(getpid());
  std::size_t position = 0;
  for (int count = 0; count < 10000 && position < bytes.size(); ++count) {
    std::size_t end = bytes.find('\n', position);
    end = end == std::string::npos ? bytes.size() : end;
    std::string_view line(bytes.data() + position, end - position);
    position = end + 1;

    char path[4096];
    int fd = named ? -1 : open(argv[3], O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Where the file system makes no nameless files, the program's own cycle
    // creates a named one and unlinks it at once.
    const bool unlink_at_once = !named && fd < 0;
    while (fd < 0) {
      std::snprintf(path, sizeof path, "%s%X.tmp", scratch_prefix.c_str(), ++counter & 0xFFFF);
      fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (unlink_at_once) unlink(path);
    std::memcpy(staged.data() + 1, line.data(), std::min<std::size_t>(line.size(), 100));
    if (write(fd, staged.data(), staged.size()) < 0) return 1;
    if (pread(fd, back, sizeof back, 0) < 0) return 1;
    close(fd);
    if (named) unlink(path);
    std::memcpy(record.data(), back + 1, 87);
    if (write(daily, record.data(), record.size()) < 0) return 1;
  }
  return 0;
}
