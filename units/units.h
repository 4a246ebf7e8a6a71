// Units: small numbers naming a run's file connections. One Units value holds
// one run's connections on the operating system it was given: opening by name
// and status, closing, rewinding, stepping back, the reports about its units
// and the ways the run ends. Nothing here is shared between runs but the
// console interrupt, which finds the runs in progress through its registry
// (interrupt.h); runs on several threads, each with its own Units, never meet.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/platform.h"
#include "text/read_outcome.h"
#include "text/records.h"
#include "units/connection.h"
#include "units/run_ending.h"
#include "units/unit.h"
#include "units/unit_watch.h"

namespace topmoist::units {

// What the run does with a unit. A unit it only reads is connected for reading
// alone, so that the system itself keeps the file as it is.
enum class UnitUse { read_and_write, read_only };

// The setting that names the scratch directory, taken when it holds 1 to
// `scratch_setting_limit` characters; otherwise the system's temporary
// directory serves.
inline constexpr const char* scratch_setting = "TOPMOIST_SCRATCH_DIR";
inline constexpr std::size_t scratch_setting_limit = 260;

class Units {
 public:
  // Takes the working directory, the scratch directory and where scratch
  // names start from `system`, which must outlive the Units.
  explicit Units(system::OperatingSystem& system);
  // Closes what is still connected (scratch files removed, others kept).
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  system::OperatingSystem& system() const { return system_; }
  const std::string& working_directory() const { return working_directory_; }
  const std::string& scratch_directory() const { return scratch_directory_; }

  // Before the first statement of a run, once: standard streams the process
  // lacks are opened on the null device, and the run joins the runs that the
  // console interrupt ends. Readers that are no run (the library's) skip it.
  void start();

  // Tells `watch` of every open and every line cut from now on; none stops
  // telling. The watch must outlive the telling.
  void watch(UnitWatch* watch) { watch_ = watch; }
  UnitWatch* watch() const { return watch_; }

  // Connects `unit`. `name` is the fixed-length name text (leading blanks and
  // trailing blanks or NULs are not part of it; NULs inside stay, though the
  // system sees the name end at the first); scratch opens pass none. Returns
  // only on success; a failure ends the run with its report.
  void open(Unit unit, std::optional<std::string_view> name, OpenStatus status,
            UnitUse use = UnitUse::read_and_write);
  // Makes the unit's file end at the unit's position, when the unit may write
  // a regular file; otherwise nothing happens.
  void truncate(Unit unit);
  // A unit that is not connected: nothing happens. A file whose system could
  // not keep what the run handed it (records it held back until the close)
  // ends the run with report 38, as a refused write does.
  void close(Unit unit);
  void rewind(Unit unit);
  void backspace(Unit unit);  // to the start of the line in which the last read ended

  // The unit's reading and writing ends. Reading is read ahead in large
  // pieces, but the unit's position stays exact for backspace, rewind and a
  // write after reading; each record written is handed to the operating
  // system in one request before put_record returns. The console unit only
  // writes. A unit that is not connected is a programming error
  // (std::logic_error).
  text::LineSource& input(Unit unit);
  text::RecordSink& output(Unit unit);

  // The absolute path by which opening `fixed_name` reaches its file; empty
  // for an empty name.
  std::string resolve(std::string_view fixed_name) const;
  // The resolved path of a connected unit (std::logic_error otherwise).
  const std::string& path_of(Unit unit);

  // A run ends from inside in one of two ways: it returns to its top (it
  // finished, or the program's own console message or usage text came
  // first), or a severe report about one of its units is raised, which the
  // statement under way cannot carry on from. The interrupt ends it from
  // outside (interrupt.h).

  // Raises the severe report `number` about `unit`, naming `file_part` as the
  // file, with the operating-system text line first when `os_error` is not 0:
  // throws the RunEnding that carries it, with status `number`, up to the
  // run's top.
  [[noreturn]] void raise_severe(int number, Unit unit, std::string_view file_part,
                                 int os_error = 0);
  // As above, with the file part and the error code taken from the unit's
  // connection; a unit that is not connected is named "Unknown" in quotes.
  [[noreturn]] void raise_severe(int number, Unit unit);
  // The run's top, however the run ended: writes `report` (empty for an
  // ending without one) to standard error in one piece and closes every
  // connection. From then on an interrupt is let pass. For a run the
  // interrupt ended, whose report 200 is written already, returns the
  // interrupt's event: the run then ends with its status.
  std::optional<system::InterruptEvent> end_run(std::string_view report);

  // For the interrupt, which ends the run from a thread of its own.
  // Held by every unit statement that changes a connection or writes, and by
  // the run's end. Recursive, since a statement that fails raises its report
  // from inside itself.
  std::recursive_mutex& lock() { return lock_; }
  // Records that the run ends now, in the way its caller carries out (under
  // the lock, but for an interrupt that could not have it). False when an
  // ending was decided before: only one ending reaches standard error.
  bool decide_ending() { return !ending_decided_.exchange(true); }
  // Ends the run for `event`, whose report is the interrupt's to write: the
  // run's next statement, or the call it waits in once the interrupt has cut
  // its system's waiting calls short, throws the ending that brings it back
  // to its entry point with report 200 as its raised report and nothing more
  // written.
  void end_on_interrupt(const system::InterruptEvent& event);
  bool ended_by_interrupt() const { return ended_by_interrupt_.load(); }
  // Discards the scratch files, changing nothing the run may be reading
  // without the lock (the connections' state stays as it is), so that they
  // are gone by the time the process has ended, whether or not the run comes
  // back; the run's ending then leaves them alone.
  void remove_scratch_files();

  // For the connections.
  // At the start of every statement: a run the interrupt has ended goes no
  // further.
  void end_if_interrupted() const;
  // Another connection of this run on the same file keeps others from writing.
  bool kept_from_writing(const system::FileIdentity& identity) const;

 private:
  // Standard output as a record sink, written without the lock: it may be a
  // pipe that stalls, and the interrupt must still be served meanwhile.
  class ConsoleSink final : public text::RecordSink {
   public:
    explicit ConsoleSink(Units& units) : units_(units) {}
    void put_record(std::string_view text) override;

   private:
    Units& units_;
    std::string record_;
  };

  [[noreturn]] void throw_interrupted_ending() const;
  void write_report(std::string_view report);
  Connection* find(Unit unit);       // connected units only
  Connection& connected(Unit unit);  // std::logic_error for a unit not connected
  Connection& free_slot(Unit unit);  // reuses the unit's old slot, keeping its storage
  system::Result<void> close(Connection& connection);
  void close_all();
  void open_scratch(Connection& connection);
  void open_named(Connection& connection, std::string_view name, bool create, UnitUse use);

  system::OperatingSystem& system_;
  std::recursive_mutex lock_;
  std::atomic<bool> ending_decided_ = false;  // also decided by an interrupt without the lock
  // Set by the interrupt, the event first, as it ends the run.
  std::atomic<bool> ended_by_interrupt_ = false;
  bool scratch_discarded_ = false;  // under the lock
  system::InterruptEvent interrupted_by_{};
  bool started_ = false;
  std::vector<std::unique_ptr<Connection>> connections_;
  ConsoleSink console_{*this};
  std::string working_directory_;
  std::string scratch_directory_;
  std::uint32_t next_scratch_number_ = 0;
  UnitWatch* watch_ = nullptr;
};

// The value of a read of `unit`; a fault ends the run with its report.
template <class T>
T value_or_raise(Units& units, Unit unit, text::ReadOutcome<T> read) {
  if (read.failed()) units.raise_severe(read.fault().report, unit);
  return std::move(read.value());
}

// The part of a fixed-length name text that names the file: leading blanks and
// trailing blanks or NULs dropped. NULs inside stay: reports show the whole
// name, though the operating system sees it end at the first.
std::string_view file_name_text(std::string_view fixed_name);

}  // namespace topmoist::units
