#pragma once

// Text files whose failures are result codes, not exceptions: 0 for success, else the
// system's error number. Lines are written with CR LF; reading accepts CR LF, LF or CR.
// Every written line goes straight to the operating system (one write per line), so a
// crash loses at most the line being written, and a line that cannot be written whole (a
// full disk) is cut off again: the file always ends with a complete line.
//
// Only regular files are opened; opening never waits (a FIFO with no writer or reader would
// hold the caller for good). A name that is a FIFO, a device or a directory opens with
// NotARegularFile.

#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace Tavric {

inline constexpr int NotARegularFile = EINVAL;

enum class WriteMode {
  Truncate,        // create the file, or empty an existing one
  ReplaceOnClose,  // write a temporary file beside it; Close moves it over the named file
};

[[nodiscard]] std::string ToString(WriteMode mode);

enum class LineEnd {
  CrLf,  // the data and settings files
  Lf,    // the csv logs the command line reads back
};

[[nodiscard]] std::string_view ToString(LineEnd end);

// Owns one open file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : Fd(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : Fd(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  [[nodiscard]] int Get() const { return Fd; }
  [[nodiscard]] bool Valid() const { return Fd >= 0; }
  int Release();
  // Closes the descriptor; 0 or the error number of close(2).
  int Reset();

 private:
  int Fd = -1;
};

class TextFile {
 public:
  static constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the name; an open file is closed first (an unfinished replacement is abandoned).
  void Assign(std::string name);
  [[nodiscard]] const std::string& Name() const { return BoundName; }
  [[nodiscard]] bool IsOpen() const { return Handle.Valid(); }

  // Reads at most `limit` bytes; the file reads as if it ended there.
  [[nodiscard]] int OpenRead(std::size_t limit = NoLimit);
  // A replacement follows symbolic links and replaces the file they lead to, in its own folder,
  // with its mode and (where allowed) its owner. It refuses what could not be written in place
  // (EACCES and the like), and writes in place where only the folder is not writable.
  [[nodiscard]] int OpenWrite(WriteMode mode = WriteMode::Truncate);

  // Reads up to the next line end, without it. False at the end of the file, or when the
  // file is not open for reading (a failed open reads as an empty file).
  bool ReadLine(std::string& line);
  [[nodiscard]] bool Eof();
  // The line just read ran into the read limit: the file goes on beyond it.
  [[nodiscard]] bool LineCut() const { return Cut; }

  // What WriteLine puts after each line; CR LF unless set.
  void SetLineEnd(LineEnd end) { Ending = end; }

  // Writes the line and its line end, or nothing at all. Callers that only drop the code may ignore
  // the result: it is also kept in IoResult.
  int WriteLine(std::string_view line);
  // For a replacement: syncs the temporary file and renames it over the named file, unless
  // a write failed, in which case the named file stays as it was and the temporary is removed.
  int Close();

  // The code of the latest open, write or close.
  [[nodiscard]] int IoResult() const { return LastResult; }

 private:
  void Abandon();
  bool Fill();
  int Finish(int result);
  int OpenReplacement();

  std::string BoundName;
  std::string TargetName;  // where a replacement goes: the bound name with its links followed
  std::string TempName;    // set while a replacement is being written
  FileDescriptor Handle;
  LineEnd Ending = LineEnd::CrLf;
  bool Reading = false;
  bool Cut = false;
  int WriteError = 0;  // the first failed write of this opening
  int LastResult = 0;
  off_t LinesEnd = 0;  // where the last whole line written ends
  std::vector<char> Buffer;
  std::size_t BufferPos = 0;
  std::size_t BufferEnd = 0;
  std::size_t ReadLeft = 0;  // bytes still to be read before the limit
};

// True for an existing entry that is not a directory.
[[nodiscard]] bool FileExists(const std::string& name);

// Removes the temporary files that replacements of `name` left behind in processes that are
// gone (a crash between writing and renaming); those of running processes stay.
void RemoveStaleReplacements(const std::string& name);

}  // namespace Tavric
