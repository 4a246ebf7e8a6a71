// One connected unit of a run: its file, its transfer state and the bounded
// read-ahead behind its lines. Only the run's Units make and use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/platform.h"
#include "text/records.h"
#include "units/unit.h"

namespace topmoist::units {

class Units;

// A record the system took only in part is as lost as one it refused; when
// it gave no reason there is no system text to show.
inline bool took_whole(const system::Result<std::size_t>& written, std::string_view record) {
  return written.ok() && written.value() == record.size();
}

// The code behind a failed call's report; 0 for a short write the system
// called a success.
template <class T>
int error_code(const system::Result<T>& result) {
  return result.ok() ? 0 : result.error().code;
}

// One connected unit. It is its own line source and record sink.
class Connection final : public text::LineSource, public text::RecordSink {
 public:
  explicit Connection(Units& units) : units_(units) {}

  std::optional<std::string_view> next_line() override;
  std::optional<std::string_view> next_line_start(std::size_t keep) override;
  std::optional<text::LinePiece> next_line_piece() override;
  text::LinePiece more_of_line(std::size_t consumed) override;
  void put_record(std::string_view text) override;

  Unit unit = Unit::console;
  bool connected = false;
  std::string path;  // the resolved path; reports show it as the file
  OpenStatus status = OpenStatus::old;
  bool read_only = false;          // after the read-only fallback: writing raises 47
  bool shares_write = false;       // others may write while this connection holds the file
  bool scratch = false;            // a scratch file with a name: removed when the connection ends
  bool truncate_on_write = false;  // the next record written ends the file
  bool regular_file = false;       // positioned transfers; devices and pipes stream
  std::optional<system::FileIdentity> identity;
  system::FileHandle handle;
  std::uint64_t position = 0;      // of the next transfer
  std::uint64_t record_start = 0;  // of the line last read or the record last written
  std::uint64_t size = 0;          // regular files: where the file ends
  int os_error = 0;                // the code behind a pending 38 or 39

  // Resets the transfer state for a new connection (storage is kept).
  void begin(std::uint64_t file_size);
  // After the position was moved: the next read starts a line there.
  void forget_open_line() { line_open_ = false; }

 private:
  // The line from `from` on, up to the end of the line or the piece size.
  text::LinePiece piece_at(std::uint64_t from);
  // Reads on so that the buffer starts at `from`.
  void fill_buffer(std::uint64_t from);
  // Passes over what is left of a line read in part.
  void finish_line();

  Units& units_;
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

}  // namespace topmoist::units
