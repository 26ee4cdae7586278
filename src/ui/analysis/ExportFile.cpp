/*
 * Decides what a write to a user-chosen path would hit, and performs that write. Destination
 * follows a symbolic link only when its real target sits in the same real folder as the link, and
 * returns empty otherwise. ExamineExportTarget classifies that destination in advance.
 * WriteExportFile resolves it again, opens it without following links or blocking, and checks on
 * the open descriptor that it is a regular file before it truncates, writes and syncs. Failures
 * come back as errno values, or NotARegularFile.
 */
#include "ui/analysis/ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/textfile/TextFile.h"

namespace Tavric {

namespace {

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  // A bare name lies in the working folder "."; "/x" has the folder "/".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string RealPath(const std::string& name) {
  // realpath with a null buffer allocates its result, which the unique_ptr frees with std::free; a
  // failure gives an empty string.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Where a write to `name` lands: the name itself, or what a link in the same folder leads to;
// empty for a link that leads out of it.
std::string Destination(const std::string& name) {
  struct stat entry {};
  // When lstat fails because nothing is there, or the entry is not a link, the name itself is the
  // destination, so a missing file is reported as New.
  if (::lstat(name.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return name;
  const std::string target = RealPath(name);
  // Both sides are compared as real paths. A link in /a whose target resolves into /a/b is
  // refused, and so is a dangling link, because realpath fails for it.
  if (target.empty() || FolderOf(target) != RealPath(FolderOf(name))) return {};
  return target;
}

}  // namespace

std::string_view ToString(ExportTarget target) {
  switch (target) {
    case ExportTarget::New:
      return "new";
    case ExportTarget::Existing:
      return "existing";
    case ExportTarget::NotRegular:
      return "not a regular file";
    case ExportTarget::LinkElsewhere:
      return "a link to another folder";
  }
  // This line is reached only for a value outside the enumerators.
  return "";
}

ExportTarget ExamineExportTarget(const std::string& name) {
  const std::string destination = Destination(name);
  if (destination.empty()) return ExportTarget::LinkElsewhere;
  struct stat entry {};
  // Any stat failure, whatever its reason, is taken as New.
  if (::stat(destination.c_str(), &entry) != 0) return ExportTarget::New;
  return S_ISREG(entry.st_mode) ? ExportTarget::Existing : ExportTarget::NotRegular;
}

int WriteExportFile(const std::string& name, std::string_view bytes) {
  const std::string destination = Destination(name);
  // ELOOP is the error returned for a link that leaves the folder.
  if (destination.empty()) return ELOOP;
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one.
  FileDescriptor file(
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  // A write-only, non-blocking open of a FIFO with no reader fails with ENXIO, which is mapped to
  // NotARegularFile. O_NOFOLLOW refuses a link placed at the destination since it was resolved.
  if (!file.Valid()) return errno == ENXIO ? NotARegularFile : errno;
  struct stat entry {};
  if (::fstat(file.Get(), &entry) != 0) return errno;
  if (!S_ISREG(entry.st_mode)) return NotARegularFile;
  // The open has no O_TRUNC, so content is cut only after the regular-file check has passed.
  if (::ftruncate(file.Get(), 0) != 0) return errno;
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.Get(), bytes.data(), bytes.size());
    if (written < 0) {
      // A partial write advances the view by the bytes written, and an interrupted write is
      // retried.
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (::fsync(file.Get()) != 0) return errno;
  return file.Reset();
}

}  // namespace Tavric
