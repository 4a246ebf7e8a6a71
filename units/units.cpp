#include "units/units.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <string>

#include "units/interrupt.h"
#include "units/reports.h"

namespace topmoist::units {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr std::string_view line_end = "\r\n";
constexpr std::string_view unnamed_file = "\"Unknown\"";

// Only a refusal without a number of its own carries the system's own text.
bool carries_os_text(system::Refusal refusal) {
  return report_for_refusal(refusal) == 30 && refusal != system::Refusal::too_many_open_files;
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
  // to_chars gives lower-case digits without leading zeros: 0x1a2f becomes tpm1A2F.tmp and 5
  // becomes tpm5.tmp.
  for (char* c = digits; c != end; ++c) path.push_back(*c >= 'a' ? char(*c - 'a' + 'A') : *c);
  path.append(".tmp");
}

}  // namespace

// ---- the run's start and end

Units::Units(system::OperatingSystem& system) : system_(system) {
  working_directory_ = system_.working_directory();
  next_scratch_number_ = system_.process_number();
  auto setting = system_.environment(scratch_setting);
  std::string directory = setting && !setting->empty() && setting->size() <= scratch_setting_limit
                              ? *setting
                              : system_.temporary_directory();
  scratch_directory_ = system::resolve_path(directory, working_directory_);
}

// The registry is left first, without the lock: the interrupt takes the
// registry's lock before any run's.
Units::~Units() {
  if (started_) leave_interrupt_registry(*this);
  Guard guard(lock_);
  close_all();
}

void Units::start() {
  {
    // This scope ends before the registry is joined, so that lock_ is free by then. Holding it
    // there could deadlock with an interrupt that has the registry and waits for this run.
    Guard guard(lock_);
    if (started_) throw std::logic_error("a Units value serves one run");
    started_ = true;
    system_.open_missing_standard_streams();
  }
  // Joined before the handler is installed: end_runs_on_interrupt returns without doing anything
  // when it finds no runs.
  enter_interrupt_registry(*this);
  system_.catch_interrupts(end_runs_on_interrupt);
}

void Units::end_on_interrupt(const system::InterruptEvent& event) {
  interrupted_by_ = event;
  ended_by_interrupt_.store(true);
}

void Units::end_if_interrupted() const {
  if (ended_by_interrupt_.load()) throw_interrupted_ending();
}

// The report is written already, by the interrupt: the ending carries only
// the status, and report 200 as data for callers that act on it.
void Units::throw_interrupted_ending() const {
  throw RunEnding({}, interrupted_by_.exit_status, interrupt_raised(interrupted_by_));
}

std::optional<system::InterruptEvent> Units::end_run(std::string_view report) {
  Guard guard(lock_);
  decide_ending();
  if (!report.empty()) write_report(report);
  close_all();
  if (ended_by_interrupt_.load()) return interrupted_by_;
  return std::nullopt;
}

// A report the system took only in part would reach its reader cut: the rest
// is handed on until the system takes no more. A refused write leaves no
// stream to tell of it on; the run's exit status still names the report.
void Units::write_report(std::string_view report) {
  while (!report.empty()) {
    const auto written = system_.write_bytes(system_.standard_error(), false, 0, report);
    if (!written.ok() || written.value() == 0) return;
    report.remove_prefix(std::min(written.value(), report.size()));
  }
}

// ---- opening

void Units::open_scratch(Connection& connection) {
  // The names are tried in turn from a number that differs between runs, so
  // runs side by side in one directory rarely meet on a name.
  constexpr std::uint32_t name_count = 0x10000;  // up to four hexadecimal digits
  system::Result<system::ScratchFile> created =
      system::SystemError{0, system::Refusal::already_exists, 0};
  for (std::uint32_t tried = 0; tried < name_count && !created.ok(); ++tried) {
    compose_scratch_path(connection.path, scratch_directory_, next_scratch_number_ % name_count,
                         system::path_separator);
    next_scratch_number_ = (next_scratch_number_ + 1) % name_count;
    created = system_.create_scratch_file(connection.path);
    if (!created.ok() && created.error().refusal != system::Refusal::already_exists) break;
  }
  if (!created.ok()) {
    connection.path.clear();
    raise_severe(43, connection.unit, unnamed_file);
  }
  connection.handle = created.value().handle;
  connection.scratch = created.value().named;
  connection.regular_file = true;
  connection.identity.reset();
  connection.read_only = false;
  connection.shares_write = false;
  connection.begin(0);
  connection.connected = true;
}

void Units::open_named(Connection& connection, std::string_view name, bool create, UnitUse use) {
  connection.path = resolve(name);
  using system::Access;
  using system::Refusal;
  // A unit the run only reads is opened so, and the system itself keeps the
  // file unchanged; a pipe opened so also reaches its end when its writer
  // closes, since the run holds no writing end of its own.
  const bool reads_only = use == UnitUse::read_only;
  Access access = reads_only ? Access::read_only : Access::read_write;
  auto opened = system_.open_file(connection.path, create, access);
  // Not every platform has share modes, so the run's own units keep each other
  // from writing here, as a system with share modes refuses the second writer.
  if (!reads_only && opened.ok() && opened.value().regular_file &&
      kept_from_writing(opened.value().identity)) {
    // Nothing was written on this handle: its close has nothing to lose.
    static_cast<void>(system_.close_file(opened.value().handle));
    opened = system::SystemError{0, Refusal::held_by_other, 0};
  }
  const auto refused = [&opened](Refusal refusal) {
    return !opened.ok() && opened.error().refusal == refusal;
  };
  if (refused(Refusal::permission) && !reads_only) {
    access = Access::read_only;
    opened = system_.open_file(connection.path, create, access);
  } else if (refused(Refusal::held_by_other)) {
    access = Access::read_only_share_write;
    opened = system_.open_file(connection.path, create, access);
  }
  if (!opened.ok()) {
    const system::SystemError& error = opened.error();
    raise_severe(report_for_refusal(error.refusal), connection.unit, connection.path,
                 carries_os_text(error.refusal) ? error.code : 0);
  }
  const system::OpenFile& file = opened.value();
  connection.handle = file.handle;
  connection.scratch = false;
  connection.regular_file = file.regular_file;
  connection.identity = file.regular_file ? std::optional(file.identity) : std::nullopt;
  connection.read_only = access != Access::read_write;
  connection.shares_write = access == Access::read_only_share_write;
  connection.begin(file.size);
  connection.connected = true;
}

void Units::open(Unit unit, std::optional<std::string_view> name, OpenStatus status, UnitUse use) {
  Guard guard(lock_);
  end_if_interrupted();
  // The statement is the open: a close of the unit's old file that loses
  // records is not reported by it.
  if (Connection* old = find(unit)) static_cast<void>(close(*old));
  Connection& connection = free_slot(unit);
  connection.status = status;
  if (status == OpenStatus::scratch)
    open_scratch(connection);
  else
    open_named(connection, name.value_or(std::string_view()), status == OpenStatus::unknown, use);
  if (watch_ != nullptr) watch_->opened(unit, connection.path);
}

std::string Units::resolve(std::string_view fixed_name) const {
  std::string_view text = file_name_text(fixed_name);
  return text.empty() ? std::string() : system::resolve_path(text, working_directory_);
}

// ---- the other statements

void Units::truncate(Unit unit) {
  Guard guard(lock_);
  end_if_interrupted();
  Connection* connection = find(unit);
  if (connection == nullptr || connection->read_only || !connection->regular_file) return;
  if (connection->size > connection->position) {
    const auto truncated = system_.truncate_file(connection->handle, connection->position);
    connection->os_error = error_code(truncated);
    if (!truncated.ok()) raise_severe(38, unit);
    connection->size = connection->position;
  }
}

void Units::close(Unit unit) {
  Guard guard(lock_);
  end_if_interrupted();
  Connection* connection = find(unit);
  if (connection == nullptr) return;
  const std::string path = connection->path;
  const system::Result<void> closed = close(*connection);
  if (!closed.ok()) raise_severe(38, unit, path, closed.error().code);
}

void Units::rewind(Unit unit) {
  Guard guard(lock_);
  end_if_interrupted();
  Connection* connection = find(unit);
  if (connection == nullptr) return;
  connection->position = 0;
  connection->record_start = 0;
  connection->truncate_on_write = connection->regular_file;
  connection->forget_open_line();
}

void Units::backspace(Unit unit) {
  Guard guard(lock_);
  end_if_interrupted();
  Connection* connection = find(unit);
  if (connection == nullptr) return;
  connection->position = connection->record_start;
  connection->truncate_on_write = connection->regular_file;
  connection->forget_open_line();
}

text::LineSource& Units::input(Unit unit) { return connected(unit); }

text::RecordSink& Units::output(Unit unit) {
  if (unit == Unit::console) return console_;
  return connected(unit);
}

const std::string& Units::path_of(Unit unit) { return connected(unit).path; }

void Units::ConsoleSink::put_record(std::string_view text) {
  units_.end_if_interrupted();
  record_.assign(text).append(line_end);
  system::OperatingSystem& os = units_.system();
  const auto written = os.write_bytes(os.standard_output(), false, 0, record_);
  if (!took_whole(written, record_))
    units_.raise_severe(38, Unit::console, system::console_name, error_code(written));
}

// ---- reports and endings

void Units::raise_severe(int number, Unit unit, std::string_view file_part, int os_error) {
  if (ReportCatalogue::entry(number).severity != ReportSeverity::severe)
    throw std::logic_error("report " + std::to_string(number) + " is not severe");
  const std::string os_message = os_error != 0 ? system_.os_message(os_error) : std::string();
  std::string text =
      compose_report(number, unit_number(unit), file_part, os_message, system_.walk_stack());
  RaisedReport raised{number, unit_number(unit), std::string(file_part), os_error, 0};
  if (const Connection* connection = find(unit)) raised.record_offset = connection->record_start;
  // The ending is decided where the report is raised, so that an interrupt
  // arriving while it travels up neither adds a report of its own nor ends the
  // process before the scratch files are gone.
  {
    Guard guard(lock_);
    decide_ending();
  }
  // A run the interrupt ended first says nothing of its own.
  end_if_interrupted();
  throw RunEnding(std::move(text), number, std::move(raised));
}

void Units::raise_severe(int number, Unit unit) {
  Connection* connection = find(unit);
  if (connection == nullptr) raise_severe(number, unit, unnamed_file);
  raise_severe(number, unit, connection->path, connection->os_error);
}

// ---- the connections

Connection* Units::find(Unit unit) {
  for (auto& connection : connections_)
    if (connection->connected && connection->unit == unit) return connection.get();
  return nullptr;
}

Connection& Units::connected(Unit unit) {
  Connection* connection = find(unit);
  if (connection == nullptr)
    throw std::logic_error("unit " + std::to_string(unit_number(unit)) + " is not connected");
  return *connection;
}

Connection& Units::free_slot(Unit unit) {
  Connection* free = nullptr;
  for (auto& connection : connections_) {
    if (connection->connected) continue;
    if (connection->unit == unit) return *connection;
    if (free == nullptr) free = connection.get();
  }
  if (free == nullptr) free = connections_.emplace_back(std::make_unique<Connection>(*this)).get();
  free->unit = unit;
  return *free;
}

bool Units::kept_from_writing(const system::FileIdentity& identity) const {
  return std::any_of(connections_.begin(), connections_.end(), [&](const auto& connection) {
    return connection->connected && connection->identity == identity && !connection->shares_write;
  });
}

system::Result<void> Units::close(Connection& connection) {
  if (scratch_discarded_ && connection.status == OpenStatus::scratch) {
    // Discarded by the interrupt: the handle may be gone already.
    connection.handle = {};
    connection.connected = false;
    return {};
  }
  system::Result<void> closed = system_.close_file(connection.handle);
  // A scratch file that stays behind holds only this run's staged records,
  // and nothing the run says could help it away.
  if (connection.scratch) static_cast<void>(system_.remove_file(connection.path));
  connection.handle = {};
  connection.connected = false;
  return closed;
}

// At the run's end a close that loses records has no report left to raise:
// the ending, and its report if any, are decided.
void Units::close_all() {
  for (auto& connection : connections_)
    if (connection->connected) static_cast<void>(close(*connection));
}

void Units::remove_scratch_files() {
  scratch_discarded_ = true;
  for (auto& connection : connections_) {
    if (!connection->connected || connection->status != OpenStatus::scratch) continue;
    // The process is ending: a scratch file left is all that could go wrong.
    if (connection->scratch)
      static_cast<void>(system_.remove_file(connection->path));
    else
      static_cast<void>(system_.discard_scratch_file(connection->handle));
  }
}

// Drops leading blanks and trailing blanks or NULs but keeps inner blanks: "  a b.in  " gives "a
// b.in". The result points into the argument and must not outlive it.
std::string_view file_name_text(std::string_view fixed_name) {
  auto first = fixed_name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string_view text = fixed_name.substr(first);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

}  // namespace topmoist::units
