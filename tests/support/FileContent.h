#pragma once

// Whole-file reads and writes for tests that check what the program put on disk.

#include <fstream>
#include <sstream>
#include <string>

namespace Tavric {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace Tavric
