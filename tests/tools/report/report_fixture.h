#pragma once
// Small report folders for the report tool's tests: a temporary folder that
// removes itself, and rows of ".frames.csv" built by column name.
#include <filesystem>
#include <map>
#include <string>

namespace tamrisk::report::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes text as the file's whole content, byte for byte.
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A ".frames.csv" row of this version: the named columns set, the others 0
// (session_tick -1, rendered 1, limit_fps 1).
std::string FrameRow(const std::map<std::string, std::string>& values);

// The current headers, as the plugin writes them.
std::string FramesHeader();
std::string WindowsHeader();
std::string ZonesHeader();

}  // namespace tamrisk::report::testing
