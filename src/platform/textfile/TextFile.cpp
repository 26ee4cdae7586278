#include "platform/textfile/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Tavric {

namespace {

constexpr std::size_t ReadChunk = 4096;

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::string DirectoryOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Makes a finished rename durable; a failure here leaves the new file in place, so it is dropped.
void SyncDirectory(const std::string& directory) {
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
}

}  // namespace

std::string ToString(WriteMode mode) {
  switch (mode) {
    case WriteMode::Truncate:
      return "Truncate";
    case WriteMode::ReplaceOnClose:
      return "ReplaceOnClose";
  }
  return "?";
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Reset();
    Fd = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  const int fd = Fd;
  Fd = -1;
  return fd;
}

int FileDescriptor::Reset() {
  if (Fd < 0) return 0;
  const int result = ::close(Fd) == 0 ? 0 : errno;
  Fd = -1;
  return result;
}

TextFile::~TextFile() {
  Abandon();
}

void TextFile::Assign(std::string name) {
  Abandon();
  BoundName = std::move(name);
}

void TextFile::Abandon() {
  Handle.Reset();
  if (!TempName.empty()) ::unlink(TempName.c_str());
  TempName.clear();
  Reading = false;
  WriteError = 0;
  BufferPos = BufferEnd = 0;
}

int TextFile::Finish(int result) {
  LastResult = result;
  return result;
}

int TextFile::OpenRead() {
  Abandon();
  const int fd = ::open(BoundName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Finish(errno);
  Handle = FileDescriptor(fd);
  Reading = true;
  Buffer.resize(ReadChunk);
  return Finish(0);
}

int TextFile::OpenWrite(WriteMode mode) {
  Abandon();
  std::string target = BoundName;
  if (mode == WriteMode::ReplaceOnClose) target += "." + std::to_string(::getpid()) + ".tmp";
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Finish(errno);
  Handle = FileDescriptor(fd);
  if (mode == WriteMode::ReplaceOnClose) TempName = std::move(target);
  return Finish(0);
}

bool TextFile::Fill() {
  if (!Handle.Valid() || !Reading) return false;
  for (;;) {
    const ssize_t got = ::read(Handle.Get(), Buffer.data(), Buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      LastResult = errno;
      return false;
    }
    BufferPos = 0;
    BufferEnd = static_cast<std::size_t>(got);
    return got > 0;
  }
}

bool TextFile::Eof() {
  return BufferPos == BufferEnd && !Fill();
}

bool TextFile::ReadLine(std::string& line) {
  line.clear();
  if (Eof()) return false;
  while (BufferPos < BufferEnd || Fill()) {
    const char c = Buffer[BufferPos++];
    if (c == '\n') return true;
    if (c == '\r') {
      if ((BufferPos < BufferEnd || Fill()) && Buffer[BufferPos] == '\n') ++BufferPos;
      return true;
    }
    line += c;
  }
  return true;
}

int TextFile::WriteLine(std::string_view line) {
  if (!Handle.Valid() || Reading) return Finish(EBADF);
  static constexpr char LineEnd[] = "\r\n";
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(LineEnd), 2}};
  const std::size_t total = line.size() + 2;
  ssize_t written;
  do {
    written = ::writev(Handle.Get(), parts, 2);
  } while (written < 0 && errno == EINTR);
  int result = 0;
  if (written < 0) {
    result = errno;
  } else if (static_cast<std::size_t>(written) < total) {
    // A short write: finish the rest piece by piece.
    const auto done = static_cast<std::size_t>(written);
    if (done < line.size()) result = WriteAll(Handle.Get(), line.data() + done, line.size() - done);
    if (result == 0) {
      const std::size_t endDone = done > line.size() ? done - line.size() : 0;
      result = WriteAll(Handle.Get(), LineEnd + endDone, 2 - endDone);
    }
  }
  if (result != 0 && WriteError == 0) WriteError = result;
  return Finish(result);
}

int TextFile::Close() {
  if (!Handle.Valid()) return Finish(EBADF);
  if (TempName.empty()) {
    const int result = Handle.Reset();
    Reading = false;
    BufferPos = BufferEnd = 0;
    return Finish(result);
  }
  int result = WriteError;
  if (result == 0 && ::fsync(Handle.Get()) != 0) result = errno;
  const int closeResult = Handle.Reset();
  if (result == 0) result = closeResult;
  if (result == 0 && ::rename(TempName.c_str(), BoundName.c_str()) != 0) result = errno;
  if (result == 0) {
    TempName.clear();
    SyncDirectory(DirectoryOf(BoundName));
  }
  Abandon();
  return Finish(result);
}

bool FileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace Tavric
