#include "textio/units.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "textio/lines.h"
#include "textio/platform.h"
#include "textio/reports.h"
#include "textio/unit_table.h"

namespace textio {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t read_chunk = 65536;
constexpr std::size_t scratch_setting_limit = 260;
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view unnamed_file = "\"Unknown\"";

OpenStatus parse_status(std::string_view status) {
  while (!status.empty() && status.back() == ' ') status.remove_suffix(1);
  auto is = [status](std::string_view word) {
    return status.size() == word.size() &&
           std::equal(status.begin(), status.end(), word.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
  };
  if (is("old")) return OpenStatus::old;
  if (is("unknown")) return OpenStatus::unknown;
  if (is("scratch")) return OpenStatus::scratch;
  throw std::invalid_argument("open status " + std::string(status));
}

// Only a refusal without a number of its own carries the system's own text.
bool carries_os_text(platform::Refusal refusal) {
  return report_for_refusal(refusal) == 30 && refusal != platform::Refusal::too_many_open_files;
}

[[noreturn]] void raise_refusal(const Connection& connection, platform::Refusal refusal,
                                int os_error) {
  raise_severe(report_for_refusal(refusal), connection.unit, connection.path,
               carries_os_text(refusal) ? os_error : 0);
}

platform::OperatingSystem& system() { return UnitTable::the().system(); }

// A record the system took only in part is as lost as one it refused; when
// it gave no reason there is no system text to show.
bool whole(const platform::Transfer& transfer, std::string_view record) {
  return transfer.os_error == 0 && transfer.count == record.size();
}

class ConsoleSink final : public RecordSink {
 public:
  // Without the table's lock: standard output may be a pipe that stalls, and
  // the interrupt must still be served meanwhile.
  void put_record(std::string_view text) override {
    record_.assign(text).append(line_end);
    platform::OperatingSystem& os = system();
    auto transfer = os.write_bytes(os.standard_output(), false, 0, record_);
    if (!whole(transfer, record_))
      raise_severe(38, console_unit, os.console_name(), transfer.os_error);
  }

 private:
  std::string record_;
};

ConsoleSink& console_sink() {
  static ConsoleSink sink;
  return sink;
}

Connection& connected(int unit) {
  Connection* connection = UnitTable::the().find(unit);
  if (connection == nullptr)
    throw std::logic_error("unit " + std::to_string(unit) + " is not connected");
  return *connection;
}

// A scratch name: "tpm", up to four upper-case hexadecimal digits and ".tmp",
// in the scratch directory. `path` keeps its storage from record to record.
void compose_scratch_path(std::string& path, const std::string& directory, std::uint32_t number,
                          char separator) {
  path.assign(directory);
  if (path.empty() || path.back() != separator) path.push_back(separator);
  path.append("tpm");
  char digits[8];
  char* end = std::to_chars(digits, digits + sizeof digits, number, 16).ptr;
  for (char* c = digits; c != end; ++c) path.push_back(*c >= 'a' ? char(*c - 'a' + 'A') : *c);
  path.append(".tmp");
}

// The names are tried in turn from a number that differs between runs, so
// runs side by side in one directory rarely meet on a name.
void open_scratch(UnitTable& table, Connection& connection) {
  constexpr std::uint32_t name_count = 0x10000;  // up to four hexadecimal digits
  std::uint32_t& next = table.next_scratch_number();
  platform::ScratchAttempt attempt;
  for (std::uint32_t tried = 0; tried < name_count && !attempt.handle.valid(); ++tried) {
    compose_scratch_path(connection.path, table.scratch_directory(), next % name_count,
                         table.system().path_separator());
    next = (next + 1) % name_count;
    attempt = table.system().create_scratch_file(connection.path);
    if (!attempt.handle.valid() && !attempt.name_taken) break;
  }
  if (!attempt.handle.valid()) {
    connection.path.clear();
    raise_severe(43, connection.unit, unnamed_file);
  }
  connection.handle = attempt.handle;
  connection.scratch = true;
  connection.disk_file = true;
  connection.identity.reset();
  connection.read_only = false;
  connection.shares_write = false;
  connection.begin(0);
  connection.connected = true;
}

void open_named(UnitTable& table, Connection& connection, std::string_view name, bool create) {
  std::string_view text = file_name_text(name);
  connection.path =
      text.empty() ? std::string() : table.system().resolve_path(text, table.working_directory());
  using platform::Access;
  using platform::Refusal;
  platform::OperatingSystem& os = table.system();
  auto outcome = os.open_file(connection.path, create, Access::read_write);
  Access access = Access::read_write;
  // Not every platform has share modes, so the run's own units keep each other
  // from writing here, as a system with share modes refuses the second writer.
  if (outcome.refusal == Refusal::none && outcome.disk_file &&
      table.kept_from_writing(outcome.identity)) {
    os.close_file(outcome.handle);
    outcome.refusal = Refusal::held_by_other;
  }
  if (outcome.refusal == Refusal::permission) {
    access = Access::read_only;
    outcome = os.open_file(connection.path, create, access);
  } else if (outcome.refusal == Refusal::held_by_other) {
    access = Access::read_only_share_write;
    outcome = os.open_file(connection.path, create, access);
  }
  if (outcome.refusal != Refusal::none)
    raise_refusal(connection, outcome.refusal, outcome.os_error);
  connection.handle = outcome.handle;
  connection.scratch = false;
  connection.disk_file = outcome.disk_file;
  connection.identity = outcome.disk_file ? std::optional(outcome.identity) : std::nullopt;
  connection.read_only = access != Access::read_write;
  connection.shares_write = access == Access::read_only_share_write;
  connection.begin(outcome.size);
  connection.connected = true;
}

// The interrupt keeps an ending of its own, on its own thread. The lock keeps
// it out of the middle of a unit statement (a scratch file created but not yet
// recorded). It leaves the connections' state alone, since the run may be
// reading them without the lock: it discards the scratch files in the way the
// platform allows, and the end of the process closes the rest.
void on_interrupt(const platform::InterruptEvent& event) {
  UnitTable& table = UnitTable::the();
  table.lock().lock();  // held until the process ends
  if (!table.decide_ending()) {
    table.lock().unlock();  // the run is ending on its own: one report only
    return;
  }
  platform::OperatingSystem& os = table.system();
  std::string text = compose_report(200, 0, event.name, 0, os.walk_run_stack());
  os.write_bytes(os.standard_error(), false, 0, text);
  table.remove_scratch_files();
  os.exit_process(event.exit_status);
}

}  // namespace

// ---- the public statements

void start_run() {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  if (table.interrupts_caught) return;
  table.interrupts_caught = true;
  table.system().catch_interrupts(on_interrupt);
}

void open_unit(int unit, std::optional<std::string_view> name, std::string_view status) {
  OpenStatus parsed = parse_status(status);
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  if (Connection* old = table.find(unit)) table.close(*old);
  Connection& connection = table.free_slot(unit);
  connection.status = parsed;
  if (parsed == OpenStatus::scratch)
    open_scratch(table, connection);
  else
    open_named(table, connection, name.value_or(std::string_view()), parsed == OpenStatus::unknown);
}

void close_unit(int unit) {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  if (Connection* connection = table.find(unit)) table.close(*connection);
}

void rewind_unit(int unit) {
  Guard guard(UnitTable::the().lock());
  Connection* connection = UnitTable::the().find(unit);
  if (connection == nullptr) return;
  connection->position = 0;
  connection->record_start = 0;
  connection->cut_mark = connection->disk_file;
}

void backspace_unit(int unit) {
  Guard guard(UnitTable::the().lock());
  Connection* connection = UnitTable::the().find(unit);
  if (connection == nullptr) return;
  connection->position = connection->record_start;
  connection->cut_mark = connection->disk_file;
}

LineSource& unit_input(int unit) { return connected(unit); }

RecordSink& unit_output(int unit) {
  if (unit == console_unit) return console_sink();
  return connected(unit);
}

void stop_run(int exit_status) {
  {
    Guard guard(UnitTable::the().lock());
    UnitTable::the().decide_ending();
  }
  throw RunEnding({}, exit_status);
}

int finish_run(const RunEnding& ending) {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  table.decide_ending();
  platform::OperatingSystem& os = table.system();
  if (!ending.report().empty()) os.write_bytes(os.standard_error(), false, 0, ending.report());
  table.close_all();
  return ending.exit_status();
}

void end_process(int exit_status) {
  system().exit_process(exit_status);
  std::abort();  // the attribute does not reach through the virtual call
}

std::string_view file_name_text(std::string_view fixed_name) {
  auto first = fixed_name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string_view text = fixed_name.substr(first);
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void raise_report(int number, int unit) {
  Connection* connection = UnitTable::the().find(unit);
  if (connection == nullptr) {
    raise_report(number, unit, unnamed_file);
    return;
  }
  raise_report(number, unit, connection->path, connection->os_error);
}

// ---- connections

void Connection::begin(std::uint64_t file_size) {
  position = 0;
  record_start = 0;
  size = file_size;
  cut_mark = disk_file;
  os_error = 0;
  buffer_used_ = 0;
  buffer_start_ = 0;
  at_end_ = false;
}

std::optional<std::string_view> Connection::next_line() {
  for (;;) {
    if (position < buffer_start_ || position > buffer_start_ + buffer_used_) {
      buffer_start_ = position;
      buffer_used_ = 0;
      at_end_ = false;
    }
    std::string_view bytes(buffer_.data(), buffer_used_);
    std::size_t start = static_cast<std::size_t>(position - buffer_start_);
    if (at_end_ || bytes.find('\n', start) != std::string_view::npos) {
      record_start = position;
      auto line = split_line(bytes, start);
      if (!line) return std::nullopt;
      position = buffer_start_ + line->next;
      return line->text;
    }
    fill_buffer();
  }
}

// Reads on without the table's lock: a read may block (a pipe), and the
// interrupt must still be served meanwhile.
void Connection::fill_buffer() {
  std::size_t start = static_cast<std::size_t>(position - buffer_start_);
  if (start > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start, buffer_used_ - start);
    buffer_used_ -= start;
    buffer_start_ = position;
  }
  if (buffer_.size() - buffer_used_ < read_chunk)
    buffer_.resize(std::max(buffer_.size() * 2, buffer_used_ + read_chunk));
  std::span<char> room(buffer_.data() + buffer_used_, buffer_.size() - buffer_used_);
  auto transfer = system().read_bytes(handle, disk_file, buffer_start_ + buffer_used_, room);
  if (transfer.os_error != 0) {
    os_error = transfer.os_error;
    raise_severe(39, unit);
  }
  if (transfer.count == 0) at_end_ = true;
  buffer_used_ += transfer.count;
}

void Connection::fail(int number) { raise_severe(number, unit); }

void Connection::put_record(std::string_view text) {
  Guard guard(UnitTable::the().lock());
  if (read_only) raise_severe(47, unit);
  record_.assign(text).append(line_end);
  platform::OperatingSystem& os = system();
  auto transfer = os.write_bytes(handle, disk_file, position, record_);
  if (!whole(transfer, record_)) {
    os_error = transfer.os_error;
    raise_severe(38, unit);
  }
  record_start = position;
  position += record_.size();
  if (cut_mark) {
    // Only a file known to reach past this record needs cutting.
    if (size > position) {
      os_error = os.cut_file(handle, position);
      if (os_error != 0) raise_severe(38, unit);
    }
    size = position;
    cut_mark = false;
  } else {
    size = std::max(size, position);
  }
  // What was read ahead may no longer be what the file holds.
  buffer_start_ = position;
  buffer_used_ = 0;
  at_end_ = false;
}

// ---- the table

UnitTable& UnitTable::the() {
  static UnitTable table;
  return table;
}

UnitTable::UnitTable() { start_on(platform::native_system()); }

void UnitTable::start_on(std::unique_ptr<platform::OperatingSystem> system) {
  Guard guard(lock_);
  if (std::any_of(connections_.begin(), connections_.end(),
                  [](const auto& connection) { return connection->connected; }))
    throw std::logic_error("a new start with units still connected");
  system_ = std::move(system);
  ending_decided_ = false;
  interrupts_caught = false;
  working_directory_ = system_->working_directory();
  next_scratch_number_ = system_->process_number();
  auto setting = system_->environment("TOPMOIST_SCRATCH_DIR");
  std::string directory = setting && !setting->empty() && setting->size() <= scratch_setting_limit
                              ? *setting
                              : system_->temporary_directory();
  scratch_directory_ = system_->resolve_path(directory, working_directory_);
}

bool UnitTable::decide_ending() {
  if (ending_decided_) return false;
  ending_decided_ = true;
  return true;
}

UnitTable::~UnitTable() { close_all(); }

Connection* UnitTable::find(int unit) {
  for (auto& connection : connections_)
    if (connection->connected && connection->unit == unit) return connection.get();
  return nullptr;
}

Connection& UnitTable::free_slot(int unit) {
  Connection* free = nullptr;
  for (auto& connection : connections_) {
    if (connection->connected) continue;
    if (connection->unit == unit) return *connection;
    if (free == nullptr) free = connection.get();
  }
  if (free == nullptr) free = connections_.emplace_back(std::make_unique<Connection>()).get();
  free->unit = unit;
  return *free;
}

bool UnitTable::kept_from_writing(const platform::FileIdentity& identity) const {
  return std::any_of(connections_.begin(), connections_.end(), [&](const auto& connection) {
    return connection->connected && connection->identity == identity && !connection->shares_write;
  });
}

void UnitTable::close(Connection& connection) {
  system_->close_file(connection.handle);
  if (connection.scratch) system_->remove_file(connection.path);
  connection.handle = {};
  connection.connected = false;
}

void UnitTable::close_all() {
  for (auto& connection : connections_)
    if (connection->connected) close(*connection);
}

void UnitTable::remove_scratch_files() {
  for (auto& connection : connections_)
    if (connection->connected && connection->scratch)
      system_->discard_scratch_file(connection->handle, connection->path);
}

void write_report(std::string_view text) {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  table.system().write_bytes(table.system().standard_error(), false, 0, text);
}

}  // namespace textio
