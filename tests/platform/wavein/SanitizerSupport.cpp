// Sanitizer settings of the test programs that reach the real sound stack.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

// ALSA loads its plugins while PortAudio probes the devices and unloads them again; what they
// keep in their globals then looks leaked to LeakSanitizer. Loading them once more here, for
// good, keeps those blocks reachable.
const bool AlsaPluginsPinned = [] {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                          "/usr/lib64/alsa-lib", "/usr/lib/alsa-lib"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      if (entry.path().extension() == ".so") (void)dlopen(entry.path().c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
  }
  return true;
}();

}  // namespace
#endif
