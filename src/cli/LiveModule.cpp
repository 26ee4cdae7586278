#include "cli/LiveModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Tavric {

namespace {

namespace fs = std::filesystem;

// Beside the program in the build tree, else installed. Never through the library path or the
// working directory: loading code from a place others control is unsafe.
fs::path ModulePath(const fs::path& programDirectory) {
  const fs::path beside = programDirectory / TAVRIC_LIVE_MODULE;
  std::error_code error;
  if (fs::exists(beside, error)) return beside;
  return (programDirectory / TAVRIC_LIVE_MODULE_FROM_PROGRAM / TAVRIC_LIVE_MODULE).lexically_normal();
}

int CannotLoad(const fs::path& module, const char* why) {
  std::fprintf(stderr, "tavric-count: live input needs %s, which cannot be loaded: %s\n", module.c_str(),
               why);
  return 2;
}

}  // namespace

int RunLiveInput(const CountOptions& options) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return CannotLoad(TAVRIC_LIVE_MODULE, ("/proc/self/exe: " + error.message()).c_str());
  const fs::path module = ModulePath(program.parent_path());
  // Never closed: its signal handlers stay in place until the program ends.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CannotLoad(module, dlerror());
  const auto run = reinterpret_cast<decltype(&TavricCountLive)>(dlsym(handle, "TavricCountLive"));
  if (!run) return CannotLoad(module, dlerror());
  return run(options);
}

}  // namespace Tavric
