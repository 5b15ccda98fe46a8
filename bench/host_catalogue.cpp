// BuildVtableCatalogue over a synthetic image shaped like the game's: a
// 1.3 MiB ".rdata" holding a few hundred classes among unrelated constants.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "host/rtti_catalogue.h"
#include "tests/host/rtti_builder.h"

namespace {
using tamrisk::test_images::RttiImageBuilder;

constexpr std::uint32_t kRdataSize = 0x14CCCC;  // 1.3 MiB
constexpr int kClasses = 400;

// Filler and classes alternate, so the classes lie spread through the section. The fixed seed
// gives the same image on each run, which keeps timings comparable.
std::vector<std::uint8_t> BuildGameLikeImage() {
  RttiImageBuilder rtti(kRdataSize, 0x100000);
  std::mt19937_64 random(1234);
  // Sets 700 bytes a class aside for what AddClass places and shares out the rest: (1363148 -
  // 280000) / 400 gives 2707 bytes of filler each.
  const std::uint32_t fillerPerClass = (kRdataSize - kClasses * 700) / kClasses;
  for (int i = 0; i < kClasses; ++i) {
    // Unrelated data first: constants, text, and pointers into code (jump tables).
    const std::uint32_t filler = rtti.Allocate(fillerPerClass, 8);
    for (std::uint32_t at = 0; at + 8 <= fillerPerClass; at += 8) {
      // Kinds 2 and 3 share one constant, so about half the words hold it, a quarter are function
      // addresses and a quarter are random.
      const std::uint64_t kind = random() % 4;
      const std::uint64_t value = kind == 0 ? rtti.Function(random() % 0x10000) : kind == 1 ? random() : 0x3FF0000000000000ull;
      rtti.pe().Put64(filler + at, value);
    }
    // Base names repeat from class to class. Class 10, for example, gets cBase0 and cBase1, the
    // offsets 0 and 0x40, and 14 as the count.
    std::vector<std::string> bases;
    for (int b = 0; b < i % 4; ++b) bases.push_back(".?AVcBase" + std::to_string(b) + "@hpl@@");
    std::vector<std::int32_t> offsets{0};
    if (i % 5 == 0) offsets.push_back(0x40);
    rtti.AddClass(".?AVcClass" + std::to_string(i) + "@hpl@@", bases, 4 + i % 40, offsets);
  }
  return rtti.Build();
}

}  // namespace

int main() {
  const std::vector<std::uint8_t> bytes = BuildGameLikeImage();
  tamrisk::HostImage image;
  if (!tamrisk::ParseImageBytes(bytes.data(), bytes.size(), tamrisk::test_images::kTestLoadAddress, image)) {
    std::puts("synthetic image does not parse");
    return 1;
  }
  std::vector<double> millis;
  std::size_t records = 0;
  for (int run = 0; run < 30; ++run) {
    const auto start = std::chrono::steady_clock::now();
    records = tamrisk::BuildVtableCatalogue(image).size();
    // The elapsed time is worked out before push_back runs, so growing the vector is not timed.
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("BuildVtableCatalogue: .rdata %.2f MiB, %zu vtables; median %.3f ms, min %.3f ms, max %.3f ms (goal < 10 ms)\n",
              kRdataSize / 1048576.0, records, millis[millis.size() / 2], millis.front(), millis.back());
  return 0;
}
