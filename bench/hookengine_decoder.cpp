// Decoder and trampoline-builder throughput over a mix of prologue instructions.
#include <chrono>
#include <cstdio>
#include <vector>

#include "hookengine/trampoline_builder.h"
#include "hookengine/x64_decoder.h"

using namespace tamrisk::hookengine;

int main() {
  const std::vector<std::vector<uint8_t>> forms = {
      {0x48, 0x89, 0x5C, 0x24, 0x08}, {0x57}, {0x48, 0x83, 0xEC, 0x20}, {0x48, 0x8B, 0x05, 1, 2, 3, 4},
      {0xC5, 0xF8, 0x29, 0x74, 0x24, 0x20}, {0x0F, 0x84, 1, 2, 3, 4}, {0xE8, 1, 2, 3, 4}, {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8},
  };
  // One pass over the forms adds 44 bytes in 8 instructions. Only whole passes are added, so the
  // buffer ends on an instruction boundary, at 1048608 bytes.
  std::vector<uint8_t> code;
  while (code.size() < (1 << 20))
    for (const auto& form : forms) code.insert(code.end(), form.begin(), form.end());

  const auto start = std::chrono::steady_clock::now();
  size_t instructions = 0;
  // The decoded length alone moves offset on, so a form that decoded to length 0 would keep the
  // inner loop from ending. Stopping kMaxInstructionLength bytes early leaves room for the longest
  // instruction at each start.
  for (int round = 0; round < 20; ++round)
    for (size_t offset = 0; offset + kMaxInstructionLength < code.size(); ++instructions)
      offset += DecodeInstruction(code.data() + offset, code.size() - offset).length;
  const double decode_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const auto build_start = std::chrono::steady_clock::now();
  size_t built = 0;
  // 44 is not a multiple of 3, so the starts drift through the pattern: 0 and 6 begin an
  // instruction, 3 falls inside the first. Only builds that report ok() are counted.
  for (size_t offset = 0; offset + 32 < 200000; offset += 3)
    built += BuildTrampoline(code.data() + offset, 32, 0x140001000 + offset, 0x140100000).ok();
  const double build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count();

  std::printf("decoder: %.1f M instructions/s (%zu instructions)\n", instructions / decode_seconds / 1e6, instructions);
  std::printf("trampolines: %.2f M builds/s (%zu built of %zu tried)\n", (200000 / 3) / build_seconds / 1e6, built,
              static_cast<size_t>(200000 / 3));
  return 0;
}
