/*
 * Answers questions about paths from the kinds, link targets and access rights that the given
 * system reports, and keeps nothing between calls. The path functions take a path as it stands;
 * first_unusable_directory alone takes a name and has `units` resolve each leading part of it.
 * That walk combines the smaller checks, and their order decides which reason is given. Where the
 * system will not say who may use a directory, the answer leans towards usable.
 */
#include "tools/check/paths.h"

#include "system/path_steps.h"

namespace topmoist::check {

using system::Directories;
using system::FileKind;

// A name the system would not look at (a directory on its way refused it)
// is, for what the checker tells, not there.
bool exists(Directories& system, const std::string& path) {
  const FileKind kind = system.file_kind(path);
  return kind != FileKind::missing && kind != FileKind::link_loop && kind != FileKind::inaccessible;
}

bool is_special_file(Directories& system, const std::string& path) {
  return system.file_kind(path) == FileKind::special;
}

bool is_directory(Directories& system, const std::string& path) {
  return system.file_kind(path) == FileKind::directory;
}

namespace {

// The directory part of `path`, as the separators both platforms accept cut it.
std::string parent_of(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return {};
  // A separator at the front is itself the directory: "/b" gives "/", "a/b" gives "a", and a bare
  // "b" gives an empty string.
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

// `name` in the directory `directory` (none: as it stands).
std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return system::is_path_separator(directory.back()) ? directory + name : directory + "/" + name;
}

}  // namespace

std::string creation_directory(Directories& system, const std::string& path) {
  std::string at = path;
  // As many steps as a system follows before it gives up on a loop.
  for (int step = 0; step < 40; ++step) {
    // The walk ends at the first name that is no link. With "in/a" leading to "../out/b", `at`
    // becomes "in/../out/b" and the result is "in/../out". A relative target counts from the
    // link's own directory, while one starting with "/" replaces the whole path.
    const system::Result<std::string> target = system.link_target(at);
    if (!target.ok() || target.value().empty()) break;
    at = target.value().front() == '/' ? target.value() : joined(parent_of(at), target.value());
  }
  return parent_of(at);
}

std::string dangling_link_target(Directories& system, const std::string& path) {
  const system::Result<std::string> target = system.link_target(path);
  // exists() is false for a loop too, so a looping link also gets its target back here; callers
  // that tell the two apart must ask is_link_loop first.
  if (!target.ok() || exists(system, path)) return {};
  return target.value();
}

bool is_link_loop(Directories& system, const std::string& path) {
  return system.link_target(path).ok() && system.file_kind(path) == FileKind::link_loop;
}

std::string seen_by_system(const std::string& name) { return name.substr(0, name.find('\0')); }

std::optional<UnusableDirectory> first_unusable_directory(Directories& system,
                                                          const units::Units& units,
                                                          std::string_view name) {
  using Why = UnusableDirectory::Why;
  // Starting at 1 keeps a leading separator from naming an empty directory. For "/a/b" only "/a"
  // is tested, since no separator follows the last part.
  for (std::size_t at = 1; at < name.size(); ++at) {
    if (!system::is_path_separator(name[at])) continue;
    const std::string directory(name.substr(0, at));
    const std::string path = units.resolve(directory);
    // The loop test comes before the dangling one, and both before exists(), which would report
    // either kind of link as merely missing.
    if (is_link_loop(system, path)) return UnusableDirectory{directory, Why::loop, {}};
    if (const std::string target = dangling_link_target(system, path); !target.empty())
      return UnusableDirectory{directory, Why::dangling_link, target};
    if (!exists(system, path)) return UnusableDirectory{directory, Why::missing, {}};
    if (!is_directory(system, path)) return UnusableDirectory{directory, Why::not_directory, {}};
    const system::Result<system::PathAccess> access = system.path_access(path);
    if (access.ok() && !access.value().may_search)
      return UnusableDirectory{directory, Why::not_searchable, {}};
  }
  return std::nullopt;
}

bool may_create_in(Directories& system, const std::string& directory) {
  const system::Result<system::PathAccess> access = system.path_access(directory);
  // A system that would not say leaves the answer to the open itself.
  return !access.ok() || (access.value().may_write && access.value().may_search);
}

std::string owner_and_mode(Directories& system, const std::string& path) {
  const system::Result<system::PathAccess> found = system.path_access(path);
  if (!found.ok()) return {};
  const system::PathAccess* access = &found.value();
  std::string text;
  if (!access->owner.empty()) text = "owner " + access->owner;
  if (access->mode) {
    std::string octal(4, '0');
    // Digits are filled from the right: 493 leaves 5, 5, 7 and 0, giving "0755". Bits above the
    // fourth octal digit are dropped.
    for (int digit = 3, bits = static_cast<int>(*access->mode); digit >= 0; --digit, bits /= 8)
      octal[static_cast<std::size_t>(digit)] = static_cast<char>('0' + bits % 8);
    text += (text.empty() ? "mode " : ", mode ") + octal;
  }
  return text;
}

}  // namespace topmoist::check
