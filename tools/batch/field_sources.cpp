// Where a study's fields come from, and the checks every name passes before
// the first field runs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/batch/study.h"

namespace topmoist::batch {

namespace {

// A list's names, one at a time with the number of its line (or of its
// NUL-ended entry), read in pieces of the file: a line is scanned once, and
// no more of it is held than the longest name a study takes.
class ListReader {
 public:
  struct Entry {
    std::string name;
    std::size_t line = 0;
    bool too_long = false;  // the name goes on past the longest a study takes
  };

  ListReader(system::OperatingSystem& system, system::FileHandle handle, bool positioned,
             bool nul_ends)
      : system_(system), handle_(handle), positioned_(positioned), end_(nul_ends ? '\0' : '\n') {}

  // The next name that is not empty, or nothing at the end of the file (a
  // name too long ends the reading too, after its entry).
  std::optional<Entry> next() {
    for (;;) {
      if (done_) return std::nullopt;
      const std::size_t end = held_.find(end_, scanned_);
      if (end == std::string::npos) {
        scanned_ = held_.size();
        // The longest name, and a CR after it.
        if (held_.size() - start_ > longest_field_name + 1) {
          done_ = true;
          return Entry{{}, line_ + 1, true};
        }
        if (!at_end_) {
          read_more();
          continue;
        }
        done_ = true;
        if (start_ == held_.size()) return std::nullopt;
        return entry(held_.size());
      }
      std::optional<Entry> found = entry(end);
      start_ = scanned_ = end + 1;
      if (found) return found;
    }
  }

 private:
  std::optional<Entry> entry(std::size_t end) {
    ++line_;
    std::string name = held_.substr(start_, end - start_);
    if (end_ == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
    if (name.size() > longest_field_name) {
      done_ = true;
      return Entry{{}, line_, true};
    }
    if (name.empty()) return std::nullopt;
    return Entry{std::move(name), line_, false};
  }

  void read_more() {
    held_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
    std::array<char, 65536> piece{};
    const system::Result<std::size_t> read =
        system_.read_bytes(handle_, positioned_, offset_, piece);
    // A list the system cannot read on ends where it could.
    const std::size_t count = read.ok() ? read.value() : 0;
    if (count == 0) at_end_ = true;
    offset_ += count;
    held_.append(piece.data(), count);
  }

  system::OperatingSystem& system_;
  system::FileHandle handle_;
  bool positioned_;
  char end_;
  std::uint64_t offset_ = 0;
  std::string held_;
  std::size_t start_ = 0;    // of the entry being read
  std::size_t scanned_ = 0;  // no line end before this
  std::size_t line_ = 0;     // entries read, the empty ones too
  bool at_end_ = false;
  bool done_ = false;
};

// The second reading of a regular list file, once every name has passed.
class ListedFields final : public FieldSource {
 public:
  ListedFields(system::OperatingSystem& system, system::FileHandle handle, bool nul_ends)
      : system_(system), handle_(handle), reader_(system, handle, true, nul_ends) {}
  ~ListedFields() override { static_cast<void>(system_.close_file(handle_)); }  // only read
  ListedFields(const ListedFields&) = delete;
  ListedFields& operator=(const ListedFields&) = delete;

  std::optional<std::string> next() override {
    std::optional<ListReader::Entry> entry = reader_.next();
    if (!entry || entry->too_long) return std::nullopt;
    return std::move(entry->name);
  }

 private:
  system::OperatingSystem& system_;
  system::FileHandle handle_;
  ListReader reader_;
};

class GivenFields final : public FieldSource {
 public:
  explicit GivenFields(std::vector<std::string> names) : names_(std::move(names)) {}

  std::optional<std::string> next() override {
    if (next_ == names_.size()) return std::nullopt;
    return std::move(names_[next_++]);
  }

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

class InputFields final : public FieldSource {
 public:
  explicit InputFields(std::unique_ptr<system::DirectoryReader> entries)
      : entries_(std::move(entries)) {}

  std::optional<std::string> next() override {
    constexpr std::string_view suffix = ".in";
    while (std::optional<std::string> name = entries_->next()) {
      if (name->size() > suffix.size() && name->ends_with(suffix)) {
        name->resize(name->size() - suffix.size());
        return name;
      }
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<system::DirectoryReader> entries_;
};

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3U;
  }
  return hash;
}

// A name as a message shows it: the job log's escapes, and every other
// control byte as \xHH (a NUL as \0).
std::string shown(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else if (byte < 0x20 || byte == 0x7F) {
      std::array<char, 5> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
      out += hex.data();
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each name's hash and its place, to find a name given twice without
// keeping the names: sorted, equal hashes stand together, and are compared
// by the names themselves, which `name_at` gives back.
struct NamesSeen {
  std::vector<std::pair<std::uint64_t, std::size_t>> places;

  void add(std::string_view name, std::size_t place) { places.emplace_back(fnv1a(name), place); }

  // The first place and the later one of a name given twice, if any.
  template <typename NameAt>
  std::optional<std::pair<std::size_t, std::size_t>> twice(NameAt name_at) {
    std::sort(places.begin(), places.end());
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 1; i < places.size(); ++i) {
      if (places[i].first != places[i - 1].first) continue;
      for (std::size_t j = i; j > 0 && places[j - 1].first == places[i].first; --j) {
        const std::pair<std::size_t, std::size_t> pair{places[j - 1].second, places[i].second};
        if ((!found || pair.second < found->second) && name_at(pair.first) == name_at(pair.second))
          found = pair;
      }
    }
    return found;
  }
};

constexpr std::string_view nothing_run = "; nothing was run";

std::string too_long_message() {
  return "a name longer than " + std::to_string(longest_field_name) +
         " bytes, the longest argument the system passes to a program";
}

}  // namespace

Fields listed_fields(system::OperatingSystem& system, const std::string& path, bool nul_ends) {
  const std::string resolved = system::resolve_path(path, system.working_directory());
  const system::Result<system::OpenFile> open =
      system.open_file(resolved, false, system::Access::read_only);
  if (!open.ok()) return {};
  const system::OpenFile& opened = open.value();
  const bool regular = opened.regular_file;
  // What a list that is no regular file held: it cannot be read again.
  std::vector<std::string> kept;
  std::vector<std::size_t> kept_lines;
  NamesSeen seen;
  std::string refusal;
  {
    ListReader reader(system, opened.handle, regular, nul_ends);
    while (std::optional<ListReader::Entry> entry = reader.next()) {
      const std::string place = path + ":" + std::to_string(entry->line) + ": ";
      if (entry->too_long) {
        refusal = place + too_long_message();
        break;
      }
      if (!nul_ends && entry->name.find('\0') != std::string::npos) {
        refusal = place + "a name holds a NUL byte: " + shown(entry->name) +
                  " (with -0 the names end at NUL bytes)";
        break;
      }
      seen.add(entry->name, entry->line);
      if (!regular) {
        kept.push_back(std::move(entry->name));
        kept_lines.push_back(entry->line);
      }
    }
  }
  if (refusal.empty()) {
    auto name_at = [&](std::size_t line) -> std::string {
      if (!regular) {
        const auto at = std::lower_bound(kept_lines.begin(), kept_lines.end(), line);
        return kept[static_cast<std::size_t>(at - kept_lines.begin())];
      }
      ListReader again(system, opened.handle, true, nul_ends);
      while (std::optional<ListReader::Entry> entry = again.next())
        if (entry->line == line) return entry->name;
      return {};
    };
    if (const auto twice = seen.twice(name_at))
      refusal = path + ":" + std::to_string(twice->second) + ": " + shown(name_at(twice->first)) +
                " is listed twice (first on line " + std::to_string(twice->first) +
                "), and would run twice at once on the same files";
  }
  if (!refusal.empty()) {
    static_cast<void>(system.close_file(opened.handle));  // only read
    return {nullptr, refusal + std::string(nothing_run)};
  }
  if (!regular) {
    static_cast<void>(system.close_file(opened.handle));  // only read
    return {std::make_unique<GivenFields>(std::move(kept)), {}};
  }
  return {std::make_unique<ListedFields>(system, opened.handle, nul_ends), {}};
}

std::unique_ptr<FieldSource> input_fields(system::OperatingSystem& system) {
  auto entries = system.read_directory(system::resolve_path("inputs", system.working_directory()));
  if (!entries.ok()) return nullptr;
  return std::make_unique<InputFields>(std::move(entries.value()));
}

Fields given_fields(std::vector<std::string> names) {
  NamesSeen seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) return {nullptr, "an empty field name" + std::string(nothing_run)};
    if (names[i].size() > longest_field_name)
      return {nullptr, too_long_message() + std::string(nothing_run)};
    seen.add(names[i], i);
  }
  if (const auto twice = seen.twice([&](std::size_t i) { return names[i]; }))
    return {nullptr, shown(names[twice->first]) +
                         " is given twice, and would run twice at once on the same files" +
                         std::string(nothing_run)};
  return {std::make_unique<GivenFields>(std::move(names)), {}};
}

std::string log_name(std::string_view field) {
  constexpr std::string_view escaped_bytes = "/\\%:*?\"<>|";
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte < 0x20 || byte == 0x7F || escaped_bytes.find(field[i]) != std::string_view::npos ||
        (i == 0 && field[i] == '.')) {
      escaped += '%';
      escaped += hex[byte >> 4];
      escaped += hex[byte & 0xF];
    } else {
      escaped += field[i];
    }
  }
  // One file name holds at most 255 bytes, ".log" included.
  constexpr std::size_t longest_file_name = 255;
  constexpr std::string_view suffix = ".log";
  if (escaped.size() + suffix.size() > longest_file_name) {
    std::size_t kept = 233;
    if (escaped[kept - 1] == '%')
      kept -= 1;
    else if (escaped[kept - 2] == '%')
      kept -= 2;
    std::array<char, 17> hash{};
    std::snprintf(hash.data(), hash.size(), "%016llx",
                  static_cast<unsigned long long>(fnv1a(field)));
    escaped = escaped.substr(0, kept) + "%~" + hash.data();
  }
  return "output/" + escaped + std::string(suffix);
}

}  // namespace topmoist::batch
