// What the checker asks of the file system beside the run, through the
// system it is given: the kind of file a path names, and what of a name is
// missing. None of it opens a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/platform.h"
#include "units/units.h"

namespace topmoist::check {

// A pipe, a device or a socket: opening one may wait for a writer, and
// reading it takes what it gives from the run, so it is left alone.
bool is_special_file(system::Directories& system, const std::string& path);

bool is_directory(system::Directories& system, const std::string& path);

// Where an open that creates `path` makes the file: its directory, or for a
// symbolic link that leads nowhere, the directory of the name it leads to,
// since the system follows the link and creates its target.
std::string creation_directory(system::Directories& system, const std::string& path);

// What the symbolic link `path` leads to when that is nowhere; empty when
// `path` is no such link.
std::string dangling_link_target(system::Directories& system, const std::string& path);

// A symbolic link at `path` that the system gives up following, since it
// leads back to itself (`ln -s inputs inputs`) or on through too many others.
bool is_link_loop(system::Directories& system, const std::string& path);

// The system sees a name end at its first NUL.
std::string seen_by_system(const std::string& name);

// The first directory named in `name` that the run cannot pass through, as
// the name writes it and each resolved as `units` resolve a name; nothing
// when every directory is there and may be searched.
struct UnusableDirectory {
  enum class Why {
    missing,        // nothing of that name
    not_directory,  // a file of another kind
    loop,           // a symbolic link that leads round in a loop
    dangling_link,  // a symbolic link that leads nowhere: `target`
    not_searchable  // this user may not reach the names in it
  };
  std::string directory;
  Why why = Why::missing;
  std::string target;
};
std::optional<UnusableDirectory> first_unusable_directory(system::Directories& system,
                                                          const units::Units& units,
                                                          std::string_view name);

// A file may be created in `directory` by the user the check runs as.
bool may_create_in(system::Directories& system, const std::string& directory);

// "owner root, mode 0755", as far as the system says; empty when it says nothing.
std::string owner_and_mode(system::Directories& system, const std::string& path);

// Whether anything exists at `path`.
bool exists(system::Directories& system, const std::string& path);

}  // namespace topmoist::check
