#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Tavric {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavric-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) Folder = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] bool Valid() const { return !Folder.empty(); }
  [[nodiscard]] const std::string& Path() const { return Folder; }
  [[nodiscard]] std::string FilePath(const std::string& name) const { return Folder + "/" + name; }

 private:
  std::string Folder;
};

// A real full disk: a tmpfs of one page, mounted over a fresh folder. Mounting needs root (or the
// right to mount); where it is refused, Mounted() is false and the test skips.
class FullDisk {
 public:
  FullDisk() {
    IsMounted = Folder.Valid() && mount("tavric-test", Folder.Path().c_str(), "tmpfs", 0, "size=4k") == 0;
  }
  ~FullDisk() {
    if (IsMounted) umount2(Folder.Path().c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  [[nodiscard]] bool Mounted() const { return IsMounted; }
  [[nodiscard]] std::string FilePath(const std::string& name) const { return Folder.FilePath(name); }

 private:
  TempDir Folder;
  bool IsMounted = false;
};

}  // namespace Tavric
