// FrameHash over one 1080p BGR frame (stride 5760, 1080 rows, 6.2 MB), against
// two baselines over the same buffer measured in the same run: memcpy into a
// second buffer, and a plain byte sum. Best of several rounds; figures are
// given as ratios to the baselines (the goal: at least 2 GB/s, a frame in
// under 3 ms). Usage: frame_hash_bench [rounds, default 30]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "session/capture_config.h"
#include "session/frame_hash.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile uint64_t g_sink;  // keeps results alive

template <typename Work>
double BestSeconds(int rounds, Work work) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

uint64_t ByteSum(const uint8_t* bytes, size_t size) {
  uint64_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const size_t size = static_cast<size_t>(tamrisk::CaptureStride(1920)) * 1080;
  std::vector<uint8_t> frame(size), copy(size);
  std::mt19937_64 random(1);
  for (uint8_t& b : frame) b = static_cast<uint8_t>(random());

  const double hash = BestSeconds(rounds, [&] { g_sink = tamrisk::FrameHash(frame.data(), size); });
  const double memcpyTime = BestSeconds(rounds, [&] {
    std::memcpy(copy.data(), frame.data(), size);
    g_sink = copy[size / 2];
  });
  const double sum = BestSeconds(rounds, [&] { g_sink = ByteSum(frame.data(), size); });

  const double gb = static_cast<double>(size) / 1e9;
  std::printf("frame_hash_bench: 1080p BGR frame, %zu bytes, best of %d\n", size, rounds);
  std::printf("  FrameHash  %.3f ms  %.2f GB/s\n", hash * 1e3, gb / hash);
  std::printf("  memcpy     %.3f ms  %.2f GB/s  (FrameHash takes %.2fx memcpy's time)\n", memcpyTime * 1e3,
              gb / memcpyTime, hash / memcpyTime);
  std::printf("  byte sum   %.3f ms  %.2f GB/s  (FrameHash takes %.2fx the byte sum's time)\n", sum * 1e3, gb / sum,
              hash / sum);
  return 0;
}
