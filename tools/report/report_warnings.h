#pragma once
// What went wrong while reading a run, one line each ("Tamrisk.frames.csv
// line 12: ..."): shown on the page and printed to stderr as it happens.
#include <cstdio>
#include <string>
#include <vector>

namespace tamrisk::report {

class Warnings {
 public:
  // Each line is also printed to echo (when given), after the prefix (which
  // names the run when there are two).
  explicit Warnings(std::FILE* echo = nullptr, std::string prefix = "") : echo_(echo), prefix_(std::move(prefix)) {}

  void Add(std::string line);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::FILE* echo_;
  std::string prefix_;
  std::vector<std::string> lines_;
};

}  // namespace tamrisk::report
