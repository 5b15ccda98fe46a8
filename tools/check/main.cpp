// tamrisk-check GAME.exe [--json]: will the plugin work on this game build?
// Reads the executable (never runs it) and replays the plugin's checks on it.
// Exit 0 for the supported build, 1 for another build, 2 for a file that is
// no PE32+ image (or cannot be read).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/image_file.h"
#include "tools/check/build_check.h"
#include "tools/check/check_output.h"

namespace {

// Larger than any game executable; such a file is not read at all.
constexpr std::streamoff kMaxFileBytes = std::streamoff{1} << 31;

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileBytes) {
    error = "larger than any game executable (over 2 GiB)";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

int Usage() {
  std::fputs("usage: tamrisk-check GAME.exe [--json]\n"
             "  Lists every check the plugin makes on the game's code and what it would decide.\n"
             "  Exit 0: the supported build; 1: another build; 2: not a PE32+ image.\n",
             stderr);
  return tamrisk::check::kNotAnImage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tamrisk;
  std::string path;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--json") {
      json = true;
    } else if (argument == "--help" || argument == "-h" || !path.empty()) {
      return Usage();
    } else {
      path = argument;
    }
  }
  if (path.empty()) return Usage();

  std::vector<uint8_t> file;
  std::string error;
  std::optional<MappedImage> image;
  if (ReadFile(path, file, error)) image = MapImageFile(file, error);
  if (!image) {
    if (json) std::fputs(check::FormatJsonError(path, error).c_str(), stdout);
    std::fflush(stdout);  // the JSON first, then the line, also when both go to one file
    std::fprintf(stderr, "%s: not a PE32+ image: %s\n", path.c_str(), error.c_str());
    return check::kNotAnImage;
  }
  const check::BuildReport report = check::CheckBuild(*image);
  const std::string text = json ? check::FormatJson(report, path) : check::FormatText(report, path);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return report.supported ? check::kSupportedBuild : check::kOtherBuild;
}
