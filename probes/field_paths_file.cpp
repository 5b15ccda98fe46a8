/*
 * Splits the text of the paths file into lines and hands each valid path to the classes it names.
 * A line passes through SplitPathsFileLine, ParseFieldPath and FieldSizeFrom before it is stored.
 * The parts are views into the caller's text, so that text must outlive them; the stored FieldPath
 * owns its string.
 */
#include "probes/field_paths_file.h"

namespace tamrisk {
namespace {

// A decimal integer after optional blanks, as scanf reads one: the digits that
// follow are taken, whatever comes after them is not; a magnitude beyond 2^62
// saturates there (the size rule turns it into 64 anyway).
bool ReadLeadingInteger(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t first = i;
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (magnitude < 1000000000000000000ull) magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
  if (i == first) return false;
  const int64_t clamped = magnitude > (1ull << 62) ? int64_t{1} << 62 : static_cast<int64_t>(magnitude);
  value = negative ? -clamped : clamped;
  return true;
}

}  // namespace

bool SplitPathsFileLine(std::string_view line, PathsFileLine& parts) {
  // Files with CRLF line ends leave a carriage return here after the split at the newline.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t firstTab = line.find('\t');
  if (firstTab == std::string_view::npos) return false;
  const size_t secondTab = line.find('\t', firstTab + 1);
  if (secondTab == std::string_view::npos) return false;
  parts.className = line.substr(0, firstTab);
  parts.path = line.substr(firstTab + 1, secondTab - firstTab - 1);
  if (parts.className.empty() || parts.path.empty()) return false;
  // Text after the number is ignored: "8 bytes" gives 8, while an empty size field fails the line.
  return ReadLeadingInteger(line.substr(secondTab + 1), parts.size);
}

std::vector<std::vector<FieldPath>> ReadPathsFile(std::string_view text, const std::vector<std::string>& classes) {
  std::vector<std::vector<FieldPath>> paths(classes.size());
  std::vector<int32_t> bufferEnds(classes.size(), 0);
  // A UTF-8 byte order mark would otherwise become part of the first class name, which would then
  // match no class.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a final newline, end is npos and substr takes the whole rest.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    PathsFileLine parts;
    FieldPath path;
    if (!SplitPathsFileLine(line, parts) || !ParseFieldPath(parts.path, path)) continue;
    path.size = FieldSizeFrom(parts.size);
    for (size_t c = 0; c < classes.size(); ++c) {
      if (classes[c] != parts.className || paths[c].size() >= kMaxPathsPerClass) continue;
      // Set anew for each matching class before the copy, since the same path may lie at different
      // offsets in each. Sizes 4, 8 and 64 get offsets 0, 4 and 12.
      path.bufferOffset = bufferEnds[c];
      bufferEnds[c] += path.size;
      paths[c].push_back(path);
    }
  }
  return paths;
}

}  // namespace tamrisk
