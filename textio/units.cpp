#include "textio/units.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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
  connection.scratch = attempt.named;
  connection.disk_file = true;
  connection.identity.reset();
  connection.read_only = false;
  connection.shares_write = false;
  connection.begin(0);
  connection.connected = true;
}

std::string resolved_path(UnitTable& table, std::string_view name) {
  std::string_view text = file_name_text(name);
  return text.empty() ? std::string()
                      : table.system().resolve_path(text, table.working_directory());
}

void open_named(UnitTable& table, Connection& connection, std::string_view name, bool create,
                UnitUse use) {
  connection.path = resolved_path(table, name);
  using platform::Access;
  using platform::Refusal;
  platform::OperatingSystem& os = table.system();
  // A unit the run only reads is opened so, and the system itself keeps the
  // file unchanged; a pipe opened so also reaches its end when its writer
  // closes, since the run holds no writing end of its own.
  const bool reads_only = use == UnitUse::read_only;
  Access access = reads_only ? Access::read_only : Access::read_write;
  auto outcome = os.open_file(connection.path, create, access);
  // Not every platform has share modes, so the run's own units keep each other
  // from writing here, as a system with share modes refuses the second writer.
  if (!reads_only && outcome.refusal == Refusal::none && outcome.disk_file &&
      table.kept_from_writing(outcome.identity)) {
    os.close_file(outcome.handle);
    outcome.refusal = Refusal::held_by_other;
  }
  if (outcome.refusal == Refusal::permission && !reads_only) {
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

// How long the interrupt waits for a unit statement to finish. A record to a
// disk file is handed over well within it, so no such record is torn; a
// statement still going after it is waiting on something that may never come
// (a pipe nobody reads, a named pipe nobody opens), and the run ends without it.
constexpr std::chrono::milliseconds interrupt_patience{400};
// How long the interrupt's report may take: standard error may be a pipe
// nobody reads (the one standard output shares, full).
constexpr std::chrono::milliseconds report_patience{250};

// Takes the lock if it comes free within `patience`. Tried in turns rather
// than timed by the mutex, which the thread sanitizer can then follow.
bool lock_within(std::recursive_mutex& lock, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Writes the interrupt's report from a thread of its own, and gives up
// waiting for it after `patience`: the process then ends without it. Where
// no thread can be had, the report is written here, without that bound.
void write_report_within(platform::OperatingSystem& os, const std::string& text,
                         std::chrono::milliseconds patience) {
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  try {
    std::thread([&os, text, written] {
      os.write_bytes(os.standard_error(), false, 0, text);
      written->set_value();
    }).detach();
  } catch (const std::system_error&) {
    os.write_bytes(os.standard_error(), false, 0, text);
    return;
  }
  done.wait_for(patience);
}

// The interrupt keeps an ending of its own, on its own thread. The lock keeps
// it out of the middle of a unit statement (a scratch file created but not yet
// recorded). It leaves the connections' state alone, since the run may be
// reading them without the lock: it discards the scratch files in the way the
// platform allows, and the end of the process closes the rest. A run blocked
// in a statement past the patience is not waited for: its scratch files then
// go with the process (they have no name, or the system removes them).
void on_interrupt(const platform::InterruptEvent& event) {
  UnitTable& table = UnitTable::the();
  const bool locked = lock_within(table.lock(), interrupt_patience);  // then held to the end
  platform::OperatingSystem& os = table.system();
  if (!table.decide_ending()) {
    // The run is ending on its own: one report only. An ending that holds the
    // lock past the patience is stuck writing its report to a standard error
    // nobody reads, and the interrupt ends the process without a word more.
    if (!locked) os.exit_process(event.exit_status);
    table.lock().unlock();
    return;
  }
  write_report_within(os, compose_report(200, 0, event.name, 0, os.walk_run_stack()),
                      report_patience);
  if (locked) table.remove_scratch_files();
  os.exit_process(event.exit_status);
}

}  // namespace

// ---- the public statements

void start_run() {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  if (table.interrupts_caught) return;
  table.system().open_missing_standard_streams();
  table.interrupts_caught = true;
  table.system().catch_interrupts(on_interrupt);
}

void open_unit(int unit, std::optional<std::string_view> name, std::string_view status,
               UnitUse use) {
  OpenStatus parsed = parse_status(status);
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  if (Connection* old = table.find(unit)) table.close(*old);
  Connection& connection = table.free_slot(unit);
  connection.status = parsed;
  if (parsed == OpenStatus::scratch)
    open_scratch(table, connection);
  else
    open_named(table, connection, name.value_or(std::string_view()), parsed == OpenStatus::unknown,
               use);
}

void refuse_name_too_long(int unit, std::string_view whole_name) {
  std::string path;
  {
    UnitTable& table = UnitTable::the();
    Guard guard(table.lock());
    path = resolved_path(table, whole_name);
  }
  raise_severe(43, unit, path);
}

void cut_unit_file(int unit) {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  Connection* connection = table.find(unit);
  if (connection == nullptr || connection->read_only || !connection->disk_file) return;
  if (connection->size > connection->position) {
    connection->os_error = table.system().cut_file(connection->handle, connection->position);
    if (connection->os_error != 0) raise_severe(38, unit);
    connection->size = connection->position;
  }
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
  connection->forget_open_line();
}

void backspace_unit(int unit) {
  Guard guard(UnitTable::the().lock());
  Connection* connection = UnitTable::the().find(unit);
  if (connection == nullptr) return;
  connection->position = connection->record_start;
  connection->cut_mark = connection->disk_file;
  connection->forget_open_line();
}

LineSource& unit_input(int unit) { return connected(unit); }

RecordSink& unit_output(int unit) {
  if (unit == console_unit) return console_sink();
  return connected(unit);
}

void stop_run(int exit_status) { end_run_with({}, exit_status); }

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
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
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
  line_open_ = false;
}

// A line is handed out in pieces of this size at most, so a line without an
// end (a device, a file of NULs) is read in memory of this size.
constexpr std::size_t piece_size = 65536;

LinePiece Connection::piece_at(std::uint64_t from) {
  if (from < buffer_start_ || from > buffer_start_ + buffer_used_) {
    buffer_start_ = from;
    buffer_used_ = 0;
    at_end_ = false;
  }
  for (;;) {
    std::size_t start = static_cast<std::size_t>(from - buffer_start_);
    std::string_view bytes(buffer_.data() + start, buffer_used_ - start);
    std::size_t end = bytes.substr(0, piece_size + 1).find('\n');
    if (end != std::string_view::npos) {
      position = from + end + 1;
      line_open_ = false;
      std::string_view text = bytes.substr(0, end);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      return {text, false};
    }
    if (bytes.size() > piece_size) {
      position = from + piece_size;
      line_open_ = true;
      return {bytes.substr(0, piece_size), true};
    }
    if (at_end_) {
      position = from + bytes.size();
      line_open_ = false;
      return {bytes, false};
    }
    fill_buffer(from);
  }
}

void Connection::finish_line() {
  while (line_open_) piece_at(position);
}

std::optional<LinePiece> Connection::next_line_piece() {
  finish_line();
  record_start = position;
  piece_start_ = position;
  LinePiece piece = piece_at(position);
  // The end of the file, or a line of byte 26 alone, which stays the end.
  if (!piece.more && ((piece.text.empty() && position == record_start) || piece.text == "\x1a")) {
    position = record_start;
    return std::nullopt;
  }
  return piece;
}

LinePiece Connection::more_of_line(std::size_t consumed) {
  piece_start_ += consumed;
  return piece_at(piece_start_);
}

std::optional<std::string_view> Connection::next_line_start(std::size_t keep) {
  auto piece = next_line_piece();
  if (!piece || !piece->more) {
    if (piece) piece->text = piece->text.substr(0, std::min(keep, piece->text.size()));
    return piece ? std::optional(piece->text) : std::nullopt;
  }
  held_.assign(piece->text.substr(0, std::min(keep, piece->text.size())));
  finish_line();
  return held_;
}

std::optional<std::string_view> Connection::next_line() {
  auto piece = next_line_piece();
  if (!piece || !piece->more) return piece ? std::optional(piece->text) : std::nullopt;
  held_.assign(piece->text);
  while (piece->more) {
    *piece = more_of_line(piece->text.size());
    held_.append(piece->text);
  }
  return held_;
}

// Reads on without the table's lock: a read may block (a pipe), and the
// interrupt must still be served meanwhile.
void Connection::fill_buffer(std::uint64_t from) {
  std::size_t start = static_cast<std::size_t>(from - buffer_start_);
  if (start > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start, buffer_used_ - start);
    buffer_used_ -= start;
    buffer_start_ = from;
  }
  try {
    if (buffer_.size() - buffer_used_ < read_chunk) buffer_.resize(buffer_used_ + read_chunk);
  } catch (const std::bad_alloc&) {
    // The system could not lend the memory for the read: a refused read.
    os_error = ENOMEM;
    raise_severe(39, unit);
  }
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
  try {
    record_.assign(text).append(line_end);
  } catch (const std::bad_alloc&) {
    os_error = ENOMEM;  // no memory for the record: a refused write
    raise_severe(38, unit);
  }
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
  line_open_ = false;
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
  connections_.clear();  // nothing of an earlier start's transfers is carried over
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

bool UnitTable::decide_ending() { return !ending_decided_.exchange(true); }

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
  for (auto& connection : connections_) {
    if (!connection->connected || connection->status != OpenStatus::scratch) continue;
    if (connection->scratch)
      system_->remove_file(connection->path);
    else
      system_->discard_scratch_file(connection->handle);
  }
}

void write_report(std::string_view text) {
  UnitTable& table = UnitTable::the();
  Guard guard(table.lock());
  table.system().write_bytes(table.system().standard_error(), false, 0, text);
}

}  // namespace textio
