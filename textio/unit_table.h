// The unit table behind units.h: the run's connections, and the lock that
// keeps the console interrupt from ending the run in the middle of a unit
// statement. The table is the run's one global, since the run's end and the
// interrupt must reach every connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"
#include "textio/records.h"

namespace textio {

enum class OpenStatus { old, unknown, scratch };

// One connected unit. It is its own line source and record sink.
class Connection final : public LineSource, public RecordSink {
 public:
  std::optional<std::string_view> next_line() override;
  std::optional<std::string_view> next_line_start(std::size_t keep) override;
  std::optional<LinePiece> next_line_piece() override;
  LinePiece more_of_line(std::size_t consumed) override;
  [[noreturn]] void fail(int number) override;
  void put_record(std::string_view text) override;

  int unit = 0;
  bool connected = false;
  std::string path;  // the resolved path; reports show it as the file
  OpenStatus status = OpenStatus::old;
  bool read_only = false;     // after the read-only fallback: writing raises 47
  bool shares_write = false;  // others may write while this connection holds the file
  bool scratch = false;       // a scratch file with a name: removed when the connection ends
  bool cut_mark = false;      // the next record written ends the file
  bool disk_file = false;     // positioned transfers; devices and pipes stream
  std::optional<platform::FileIdentity> identity;
  platform::FileHandle handle;
  std::uint64_t position = 0;      // of the next transfer
  std::uint64_t record_start = 0;  // of the line last read or the record last written
  std::uint64_t size = 0;          // disk files: where the file ends
  int os_error = 0;                // the code behind a pending 38 or 39

  // Resets the transfer state for a new connection (storage is kept).
  void begin(std::uint64_t file_size);
  // After the position was moved: the next read starts a line there.
  void forget_open_line() { line_open_ = false; }

 private:
  // The line from `from` on, up to the end of the line or the piece size.
  LinePiece piece_at(std::uint64_t from);
  // Reads on so that the buffer starts at `from`.
  void fill_buffer(std::uint64_t from);
  // Passes over what is left of a line read in part.
  void finish_line();

  // Bytes [buffer_start, buffer_start + buffer_used) of the file, read ahead;
  // never more than a piece and one read.
  std::vector<char> buffer_;
  std::size_t buffer_used_ = 0;
  std::uint64_t buffer_start_ = 0;
  bool at_end_ = false;
  std::uint64_t piece_start_ = 0;  // of the last piece handed out
  bool line_open_ = false;         // that piece did not end its line
  std::string held_;               // a line's start, or a whole line, kept across pieces
  std::string record_;             // the record being written, with its line end
};

class UnitTable {
 public:
  static UnitTable& the();
  ~UnitTable();

  // Held by every unit statement that changes a connection or writes, and by
  // the run's end. Recursive, since a statement that fails raises its report
  // from inside itself.
  std::recursive_mutex& lock() { return lock_; }

  // The operating system the run works on.
  platform::OperatingSystem& system() { return *system_; }
  // Starts afresh on `system` (tests put a fake in place of the real one): its
  // working directory, scratch directory and scratch numbers, no ending
  // decided, no connection kept. Every connection must be closed.
  void start_on(std::unique_ptr<platform::OperatingSystem> system);

  // Records that the run ends now, in the way its caller carries out (under
  // the lock, but for an interrupt that could not have it). False when an
  // ending was decided before: only one ending reaches standard error.
  bool decide_ending();
  // Under the lock: the interrupt is caught from the first start on.
  bool interrupts_caught = false;

  Connection* find(int unit);       // connected units only
  Connection& free_slot(int unit);  // reuses the unit's old slot, keeping its storage
  // Another connection of this run on the same file keeps others from writing.
  bool kept_from_writing(const platform::FileIdentity& identity) const;
  void close(Connection& connection);
  void close_all();
  // Discards the scratch files, changing nothing the run may be reading
  // without the lock (the connections' state stays as it is).
  void remove_scratch_files();

  const std::string& working_directory() const { return working_directory_; }
  const std::string& scratch_directory() const { return scratch_directory_; }
  std::uint32_t& next_scratch_number() { return next_scratch_number_; }

 private:
  UnitTable();

  std::recursive_mutex lock_;
  std::unique_ptr<platform::OperatingSystem> system_;
  std::atomic<bool> ending_decided_ = false;  // also decided by an interrupt without the lock
  std::vector<std::unique_ptr<Connection>> connections_;
  std::string working_directory_;
  std::string scratch_directory_;
  std::uint32_t next_scratch_number_ = 0;
};

// Writes `text` (a composed report) to standard error in one piece.
void write_report(std::string_view text);

}  // namespace textio
