#pragma once

// Writing an export where the user pointed: regular files only, opened without waiting (a FIFO
// would hold the window for good), and never through a symbolic link that leads out of the
// chosen folder. Replacing an existing file is the caller's question to ask first.

#include <string>
#include <string_view>

namespace Tavric {

enum class ExportTarget {
  New,            // nothing of that name yet
  Existing,       // a regular file, or a link to one in the same folder: replacing it needs a yes
  NotRegular,     // a FIFO, a device, a socket or a directory
  LinkElsewhere,  // a symbolic link to another folder, or one that leads nowhere
};

[[nodiscard]] std::string_view ToString(ExportTarget target);

// What writing to `name` would meet.
[[nodiscard]] ExportTarget ExamineExportTarget(const std::string& name);

// Writes `bytes` as the whole content of `name`, which ExamineExportTarget took for New or
// Existing; 0, or the error number. The file is checked again once open, so a FIFO or a link
// put there in the meantime is refused too.
[[nodiscard]] int WriteExportFile(const std::string& name, std::string_view bytes);

}  // namespace Tavric
