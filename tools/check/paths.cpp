#include "tools/check/paths.h"

#include <filesystem>

#include "system/path_steps.h"

namespace check {

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

bool is_special_file(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(std::filesystem::path(path), error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

bool is_directory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}

std::string creation_directory(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path at(path);
  std::error_code error;
  // As many steps as a system follows before it gives up on a loop.
  for (int step = 0; step < 40 && fs::is_symlink(at, error); ++step) {
    const fs::path target = fs::read_symlink(at, error);
    if (error) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at.parent_path().string();
}

std::string dangling_link_target(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_symlink(fs::path(path), error) || fs::exists(fs::path(path), error)) return {};
  return fs::read_symlink(fs::path(path), error).string();
}

bool is_link_loop(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::path(path), error)) return false;
  (void)std::filesystem::status(std::filesystem::path(path), error);
  return error == std::errc::too_many_symbolic_link_levels;
}

std::string seen_by_system(const std::string& name) { return name.substr(0, name.find('\0')); }

std::optional<UnusableDirectory> first_unusable_directory(const textio::Units& units,
                                                          std::string_view name) {
  for (std::size_t at = 1; at < name.size(); ++at) {
    if (!textio::is_path_separator(name[at])) continue;
    const std::string_view directory = name.substr(0, at);
    const std::string path = units.resolve(directory);
    if (is_link_loop(path)) return UnusableDirectory{std::string(directory), false, true};
    if (!exists(path)) return UnusableDirectory{std::string(directory), false};
    if (!is_directory(path)) return UnusableDirectory{std::string(directory), true};
  }
  return std::nullopt;
}

}  // namespace check
