#pragma once

// Text files whose failures are result codes, not exceptions: 0 for success, else the
// system's error number. Lines are written with CR LF; reading accepts CR LF, LF or CR.
// Every written line goes straight to the operating system (one write per line), so a
// crash loses at most the line being written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tavric {

enum class WriteMode {
  Truncate,        // create the file, or empty an existing one
  ReplaceOnClose,  // write a temporary file beside it; Close moves it over the named file
};

[[nodiscard]] std::string ToString(WriteMode mode);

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
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the name; an open file is closed first (an unfinished replacement is abandoned).
  void Assign(std::string name);
  [[nodiscard]] const std::string& Name() const { return BoundName; }
  [[nodiscard]] bool IsOpen() const { return Handle.Valid(); }

  [[nodiscard]] int OpenRead();
  [[nodiscard]] int OpenWrite(WriteMode mode = WriteMode::Truncate);

  // Reads up to the next line end, without it. False at the end of the file, or when the
  // file is not open for reading (a failed open reads as an empty file).
  bool ReadLine(std::string& line);
  [[nodiscard]] bool Eof();

  // Callers that only drop the code may ignore these results: it is also kept in IoResult.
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

  std::string BoundName;
  std::string TempName;  // set while a replacement is being written
  FileDescriptor Handle;
  bool Reading = false;
  int WriteError = 0;  // the first failed write of this opening
  int LastResult = 0;
  std::vector<char> Buffer;
  std::size_t BufferPos = 0;
  std::size_t BufferEnd = 0;
};

// True for an existing entry that is not a directory.
[[nodiscard]] bool FileExists(const std::string& name);

}  // namespace Tavric
