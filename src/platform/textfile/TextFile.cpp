/*
 * Implements line-oriented text files over POSIX descriptors. A TextFile binds a name and opens it
 * in one of two ways: for buffered line reading with an optional byte limit, or for writing,
 * either in place or through a temporary sibling that Close renames over the target once links are
 * followed. Every open first calls Abandon, so the descriptor, temporary file, buffer positions
 * and first write error of an earlier opening never carry over. Reading refills a 4096-byte buffer
 * through Fill, which also probes one byte past the limit to set Cut. Writing tracks LinesEnd so
 * that a failed line can be cut away, and Finish stores each open, write and close result for
 * IoResult.
 */
#include "platform/textfile/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace Tavric {

namespace {

constexpr std::size_t ReadChunk = 4096;

// Keeps calling write until every byte is out, retrying on EINTR, and returns 0 or the errno of
// the failing call. For example, 10 bytes accepted as 6 and then 4 take two calls.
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

constexpr int MaxLinkHops = 40;  // as the kernel allows

// For "a/b/c" this gives "a/b". For "/c" it gives "/", because the only slash is at index 0. For
// "c" it gives ".", so the result can always be joined with "/".
std::string DirectoryOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string BaseNameOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// For target "data.txt" and pid 123 this gives "data.txt.123.tmp". RemoveStaleReplacements parses
// exactly this shape back.
std::string TemporaryNameFor(const std::string& target, pid_t pid) {
  return target + "." + std::to_string(pid) + ".tmp";
}

// The name with its symbolic links followed to the last target, which need not exist.
int FollowLinks(const std::string& name, std::string& target) {
  target = name;
  std::vector<char> link(4096);
  // Each hop reads the current name's link text. A relative text is resolved against the link's
  // own directory, not the caller's. After 40 hops that all hit links, the result is ELOOP.
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    const ssize_t size = ::readlink(target.c_str(), link.data(), link.size());
    // ENOENT also ends the walk successfully, so a dangling link yields its missing target as the
    // name to create.
    if (size < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;  // EINVAL: not a link
    // A link text that fills the whole 4096-byte buffer may have been truncated by readlink, so it
    // is refused rather than used.
    if (static_cast<std::size_t>(size) == link.size()) return ENAMETOOLONG;
    const std::string next(link.data(), static_cast<std::size_t>(size));
    target = next.front() == '/' ? next : DirectoryOf(target) + "/" + next;
  }
  return ELOOP;
}

// Opens without waiting (O_NONBLOCK has no effect on a regular file) and refuses anything but
// a regular file. 0 and the descriptor in `file`, or the error.
int OpenRegular(const std::string& name, int flags, FileDescriptor& file) {
  FileDescriptor opened(::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!opened.Valid()) return errno;
  struct stat info {};
  if (::fstat(opened.Get(), &info) != 0) return errno;
  // On any failure `opened` closes its descriptor when it goes out of scope, so `file` changes
  // only on success.
  if (!S_ISREG(info.st_mode)) return NotARegularFile;
  file = std::move(opened);
  return 0;
}

// Makes a finished rename durable; a failure here leaves the new file in place, so it is dropped.
void SyncDirectory(const std::string& directory) {
  // Errors are ignored here: the rename has already happened and is reported as successful.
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

std::string_view ToString(LineEnd end) {
  switch (end) {
    case LineEnd::CrLf:
      return "CrLf";
    case LineEnd::Lf:
      return "Lf";
  }
  return "?";
}

// The self-check keeps a self-move from closing the descriptor it is about to take.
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

// Fd becomes -1 even when close fails, so the same descriptor is never closed twice.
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

// Assign, every open, Close and the destructor all pass through here. Unlinking TempName is what
// discards an unfinished replacement. LinesEnd and LastResult are left as they are.
void TextFile::Abandon() {
  Handle.Reset();
  if (!TempName.empty()) ::unlink(TempName.c_str());
  TempName.clear();
  Reading = false;
  Cut = false;
  WriteError = 0;
  BufferPos = BufferEnd = 0;
}

int TextFile::Finish(int result) {
  LastResult = result;
  return result;
}

int TextFile::OpenRead(std::size_t limit) {
  Abandon();
  if (const int result = OpenRegular(BoundName, O_RDONLY, Handle); result != 0) return Finish(result);
  Reading = true;
  // ReadLeft counts down with each read. NoLimit is the largest size_t, so it never runs out in
  // practice.
  ReadLeft = limit;
  Buffer.resize(ReadChunk);
  return Finish(0);
}

int TextFile::OpenWrite(WriteMode mode) {
  Abandon();
  // Both write modes start from an empty file, so the last whole line ends at offset 0.
  LinesEnd = 0;
  if (mode == WriteMode::ReplaceOnClose) return Finish(OpenReplacement());
  // Truncated only once it is known to be a regular file.
  if (const int result = OpenRegular(BoundName, O_WRONLY | O_CREAT, Handle); result != 0)
    return Finish(result);
  if (::ftruncate(Handle.Get(), 0) != 0) {
    const int result = errno;
    // Closed again so that IsOpen reports false after a failed open.
    Handle.Reset();
    return Finish(result);
  }
  return Finish(0);
}

int TextFile::OpenReplacement() {
  if (const int result = FollowLinks(BoundName, TargetName); result != 0) return result;
  struct stat old {};
  const bool exists = ::stat(TargetName.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return NotARegularFile;
    // What we could not write in place we do not replace either.
    if (::faccessat(AT_FDCWD, TargetName.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  std::string temp = TemporaryNameFor(TargetName, ::getpid());
  // O_TRUNC overwrites a temporary left by an earlier process with the same pid. O_NOFOLLOW
  // refuses a symbolic link sitting at the temporary name.
  FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.Valid()) {
    const int error = errno;
    // Only a permission failure on an existing file falls back. TempName then stays empty, so
    // Close just closes the file and renames nothing.
    if (!exists || (error != EACCES && error != EPERM)) return error;
    // A folder we may not write in, holding a file we may: the file is written in place.
    return OpenRegular(TargetName, O_WRONLY | O_TRUNC, Handle);
  }
  if (exists) {
    static_cast<void>(::fchown(file.Get(), old.st_uid, old.st_gid));  // where allowed
    // The mode is copied with its setuid, setgid and sticky bits. If it cannot be set, the
    // temporary is removed and the error returned, because renaming it would change the file's
    // permissions.
    if (::fchmod(file.Get(), old.st_mode & 07777) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      return error;
    }
  }
  Handle = std::move(file);
  TempName = std::move(temp);
  return 0;
}

bool TextFile::Fill() {
  if (!Handle.Valid() || !Reading) return false;
  if (ReadLeft == 0) {
    // At the limit: one byte more tells whether the file goes on.
    char probe = 0;
    ssize_t got;
    do {
      got = ::read(Handle.Get(), &probe, 1);
    } while (got < 0 && errno == EINTR);
    // Cut is set only when a byte really exists beyond the limit. A read error or end of file here
    // counts as not cut.
    Cut = got > 0;
    return false;
  }
  for (;;) {
    // Reads never ask for more than ReadLeft, so the limit falls on a read boundary. For example,
    // a limit of 5000 gives reads of 4096 and 904, then the one-byte probe.
    const ssize_t got = ::read(Handle.Get(), Buffer.data(), std::min(Buffer.size(), ReadLeft));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      LastResult = errno;
      return false;
    }
    BufferPos = 0;
    BufferEnd = static_cast<std::size_t>(got);
    ReadLeft -= BufferEnd;
    // A read of 0 bytes (end of file) returns false with BufferPos == BufferEnd, which Eof reports
    // as the end.
    return got > 0;
  }
}

bool TextFile::Eof() {
  // Eof may block on a read, because it refills the buffer once it is drained.
  return BufferPos == BufferEnd && !Fill();
}

bool TextFile::ReadLine(std::string& line) {
  line.clear();
  if (Eof()) return false;
  // Cleared per line so LineCut describes only the line just read. Fill sets it again if this line
  // reaches the limit.
  Cut = false;
  while (BufferPos < BufferEnd || Fill()) {
    const char c = Buffer[BufferPos++];
    if (c == '\n') return true;
    if (c == '\r') {
      // Fill is tried before looking for the LF, so a CR LF split across two buffers still counts
      // as one line end. If Fill fails, the short-circuit keeps Buffer from being read past
      // BufferEnd.
      if ((BufferPos < BufferEnd || Fill()) && Buffer[BufferPos] == '\n') ++BufferPos;
      return true;
    }
    line += c;
  }
  // A last line without a line end is still returned as a line.
  return true;
}

int TextFile::WriteLine(std::string_view line) {
  // A closed or read-only file is refused with EBADF, and WriteError is left untouched.
  if (!Handle.Valid() || Reading) return Finish(EBADF);
  const std::string_view end = Ending == LineEnd::CrLf ? std::string_view("\r\n") : std::string_view("\n");
  // writev hands the line and its ending to the system in one call. The const_cast is needed only
  // because iovec takes non-const pointers.
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()},
                    {const_cast<char*>(end.data()), end.size()}};
  const std::size_t total = line.size() + end.size();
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
      // When the short write reached into the ending, endDone skips the part already written. For
      // example, a 5-byte line with CR LF and 6 bytes written leaves only "\n" to write.
      const std::size_t endDone = done > line.size() ? done - line.size() : 0;
      result = WriteAll(Handle.Get(), end.data() + endDone, end.size() - endDone);
    }
  }
  if (result == 0) {
    LinesEnd += static_cast<off_t>(total);
    return Finish(0);
  }
  // Back to the last whole line, so that no later line is glued to a torn one.
  if (::ftruncate(Handle.Get(), LinesEnd) == 0) ::lseek(Handle.Get(), LinesEnd, SEEK_SET);
  // Only the first failure is kept, and Close refuses to rename when it is set.
  if (WriteError == 0) WriteError = result;
  return Finish(result);
}

int TextFile::Close() {
  if (!Handle.Valid()) return Finish(EBADF);
  // This covers reading, Truncate mode and the in-place fallback of a replacement: there is
  // nothing to rename.
  if (TempName.empty()) {
    const int result = Handle.Reset();
    Reading = false;
    BufferPos = BufferEnd = 0;
    return Finish(result);
  }
  int result = WriteError;
  // The sync comes before the rename so that the new content is on disk before it takes the
  // target's name.
  if (result == 0 && ::fsync(Handle.Get()) != 0) result = errno;
  const int closeResult = Handle.Reset();
  if (result == 0) result = closeResult;
  // The rename happens only if every write, the sync and the close succeeded. Otherwise Abandon
  // below unlinks the temporary and the target keeps its old content.
  if (result == 0 && ::rename(TempName.c_str(), TargetName.c_str()) != 0) result = errno;
  if (result == 0) {
    // Cleared so that Abandon does not unlink the name that has just been renamed away.
    TempName.clear();
    SyncDirectory(DirectoryOf(TargetName));
  }
  Abandon();
  return Finish(result);
}

bool FileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void RemoveStaleReplacements(const std::string& name) {
  std::string target;
  if (FollowLinks(name, target) != 0) return;
  const std::string directory = DirectoryOf(target);
  // Matches names built by TemporaryNameFor: the base name, a dot, the digits, and ".tmp".
  const std::string prefix = BaseNameOf(target) + ".";
  DIR* folder = ::opendir(directory.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view entryName = entry->d_name;
    if (!entryName.starts_with(prefix) || !entryName.ends_with(".tmp")) continue;
    const std::string_view digits = entryName.substr(prefix.size(), entryName.size() - prefix.size() - 4);
    // Limiting the pid to 1 to 9 digits keeps std::stol from overflowing.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(std::string(digits)));
    // Signal 0 only checks that the process exists. Only ESRCH deletes the file, so a process that
    // exists but belongs to another user (EPERM) keeps its temporary.
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink((directory + "/" + std::string(entryName)).c_str());
  }
  ::closedir(folder);
}

}  // namespace Tavric
