// Frame capture inside the stand-in game: a recording session's ticks captured
// into the CSV file and BMP images, two deterministic runs that agree (also when
// the render thread draws), the drawing and the determinism deciding the hashes,
// the GL state the present finds, and the refusals that keep the last file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session/frame_hash.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/session_files.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

constexpr char kHeader[] = "tick,width,height,hash,image";
// HashEvery=10 over a 60-tick recording (ticks 0 to 58 are drawn while it counts), plus the two listed ticks.
const std::vector<int32_t> kCapturedTicks = {0, 10, 20, 30, 40, 45, 50};

struct Row {
  int32_t tick = 0, width = 0, height = 0;
  std::string hash;
  int image = -1;
};

// The CSV file's rows; the header must be the first line.
std::vector<Row> Rows(const std::string& csv) {
  std::vector<Row> rows;
  size_t start = csv.find('\n');
  if (csv.substr(0, start) != kHeader) return rows;
  for (size_t end; start != std::string::npos && (end = csv.find('\n', start + 1)) != std::string::npos; start = end) {
    const std::string line = csv.substr(start + 1, end - start - 1);
    Row row;
    char hash[17] = {};
    if (std::sscanf(line.c_str(), "%d,%d,%d,%16[0-9a-f],%d", &row.tick, &row.width, &row.height, hash, &row.image) != 5)
      return {};
    row.hash = hash;
    rows.push_back(row);
  }
  return rows;
}

std::vector<int32_t> Ticks(const std::vector<Row>& rows) {
  std::vector<int32_t> ticks;
  for (const Row& row : rows) ticks.push_back(row.tick);
  return ticks;
}

uint32_t Le(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

class CaptureInGame : public ::testing::Test {
 protected:
  // A recording session that loads a prepared save and records 60 ticks at once,
  // under unpaced lock-step (one tick per frame), with capture configured.
  GameRun Record(GameFolder& game, const std::string& capture, const std::wstring& arguments,
                 const std::string& more = "") {
    game.InstallGame();
    game.InstallPlugin();
    game.WriteFile(L"start.sav", kPreparedSave);
    const std::string folder = Narrow(game.Path());
    game.WriteFile(L"Tamrisk.ini", "[Probe]\r\nFrameTrace=1\r\n[LockStep]\r\nMode=unpaced\r\n[Capture]\r\n" + capture +
                                       more + "[Session]\r\nMode=record\r\nRecording=" + folder +
                                       "\\run1\r\nAutoLoad=" + folder +
                                       "\\start.sav\r\nStartDelaySeconds=0\r\nAutoRecordAfterSeconds=0\r\n"
                                       "AutoRecordSeconds=1\r\nExitDelaySeconds=0\r\n");
    const GameRun run = game.Run(L"--startup-ms 300 --window 1 --seconds 60 --load-ticks 40 " + arguments, 120000);
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(HasLine(game.LogMessages(),
                        "[INFO] Session: recording stopped after 60 ticks (1.0 s at 60 Hz); files " + folder + "\\run1.*"))
        << JoinLines(game.LogMessages());
    return run;
  }
};

constexpr char kDeterministic[] = "HashEvery=10\r\nTicks=20, 45\r\nDeterministic=1\r\n";
constexpr wchar_t kSize[] = L"--window-size 1366x768 ";

TEST_F(CaptureInGame, DeterministicRunsWriteTheSameRowsWhicheverThreadDrawsAndTheImagesMatchThem) {
  GameFolder first(L"capture-a"), second(L"capture-b"), renderThread(L"capture-r");
  const GameRun run = Record(first, kDeterministic, std::wstring(kSize) + L"--present-gl-state 1");
  const std::vector<std::string> log = first.LogMessages();
  EXPECT_TRUE(HasLine(log,
                      "[INFO] Capture: 2 images, a hash every 10 session ticks, deterministic (rand seeded per tick, "
                      "frame step one tick) (validation run, not for timing)"))
      << JoinLines(log);

  const std::string csv = first.ReadFile(L"Tamrisk.capture.csv");
  const std::vector<Row> rows = Rows(csv);
  ASSERT_EQ(Ticks(rows), kCapturedTicks) << csv;
  for (const Row& row : rows) {
    EXPECT_EQ(row.width, 1366);
    EXPECT_EQ(row.height, 768);
    EXPECT_EQ(row.image, row.tick == 20 || row.tick == 45 ? 1 : 0) << row.tick;
  }
  // The pack and read state the game left for its present was there again after it.
  EXPECT_GT(SummaryField(run, "present_gl_checks"), 60) << run.output;
  EXPECT_EQ(SummaryField(run, "present_gl_changes"), 0) << run.output;

  for (const Row& row : rows) {
    if (row.image != 1) continue;
    SCOPED_TRACE(row.tick);
    const std::string bmp = first.ReadFile(L"Tamrisk.capture-" + std::to_wstring(row.tick) + L".bmp");
    const uint32_t stride = 4100;  // 1366 × 3 = 4098, padded to a multiple of 4
    ASSERT_EQ(bmp.size(), 54u + stride * 768);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Le(bmp, 10, 4), 54u);
    EXPECT_EQ(Le(bmp, 14, 4), 40u);
    EXPECT_EQ(Le(bmp, 18, 4), 1366u);
    EXPECT_EQ(Le(bmp, 22, 4), 768u);
    EXPECT_EQ(Le(bmp, 26, 2), 1u);
    EXPECT_EQ(Le(bmp, 28, 2), 24u);
    EXPECT_EQ(Le(bmp, 34, 4), stride * 768);
    const auto* pixels = reinterpret_cast<const uint8_t*>(bmp.data()) + 54;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(FrameHash(pixels, stride * 768)));
    EXPECT_EQ(hash, row.hash);
    // The bottom row shows the step band: one tick, 16667 µs = 0x00411B as blue, green, red.
    int band = 0;
    for (int x = 0; x < 1366; ++x) band += pixels[x * 3] == 0x00 && pixels[x * 3 + 1] == 0x41 && pixels[x * 3 + 2] == 0x1B;
    EXPECT_GT(band, 1000);
    for (uint32_t row = 0; row < 768; ++row) {
      EXPECT_EQ(pixels[row * stride + 4098], 0);
      EXPECT_EQ(pixels[row * stride + 4099], 0);
    }
  }

  Record(second, kDeterministic, kSize);
  EXPECT_EQ(second.ReadFile(L"Tamrisk.capture.csv"), csv);
  EXPECT_EQ(second.ReadFile(L"Tamrisk.capture-45.bmp"), first.ReadFile(L"Tamrisk.capture-45.bmp"));

  // The render thread takes the context after 60 frames; the recording starts after the two 40-tick loads.
  const GameRun drawn = Record(renderThread, kDeterministic, kSize, "[RenderThread]\r\nEnabled=1\r\n");
  const double offThread = SummaryField(drawn, "first_offthread_frame");
  EXPECT_GT(offThread, 0) << drawn.output;
  EXPECT_LT(offThread, 80) << drawn.output;
  EXPECT_EQ(renderThread.ReadFile(L"Tamrisk.capture.csv"), csv);
}

TEST_F(CaptureInGame, AnotherDrawingOrAFreeRunningStepAndRandChangeEveryHash) {
  GameFolder base(L"capture-base"), variant(L"capture-variant"), unseeded(L"capture-unseeded");
  Record(base, kDeterministic, L"");
  const std::vector<Row> expected = Rows(base.ReadFile(L"Tamrisk.capture.csv"));
  ASSERT_EQ(Ticks(expected), kCapturedTicks);

  // A folder where the tick 20 image goes: that row says no image, the folder stays.
  ASSERT_TRUE(CreateDirectoryW(unseeded.File(L"Tamrisk.capture-20.bmp").c_str(), nullptr));
  Record(variant, kDeterministic, L"--draw-variant 1");
  Record(unseeded, "HashEvery=10\r\nTicks=20, 45\r\n", L"");
  for (GameFolder* other : {&variant, &unseeded}) {
    SCOPED_TRACE(Narrow(other->Path()));
    const std::vector<Row> rows = Rows(other->ReadFile(L"Tamrisk.capture.csv"));
    ASSERT_EQ(Ticks(rows), kCapturedTicks);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_NE(rows[i].hash, expected[i].hash) << rows[i].tick;
  }
  const std::vector<Row> unseededRows = Rows(unseeded.ReadFile(L"Tamrisk.capture.csv"));
  EXPECT_EQ(unseededRows[2].image, 0);
  EXPECT_EQ(unseededRows[5].image, 1);
  EXPECT_TRUE(GetFileAttributesW(unseeded.File(L"Tamrisk.capture-20.bmp").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(unseeded.ReadFile(L"Tamrisk.capture-45.bmp").size(), 54u + 3840u * 720u);
}

TEST_F(CaptureInGame, RefusedInstallsLogTheirReasonAndKeepTheLastRunsFile) {
  struct Case {
    std::string ini;
    std::wstring arguments;
    std::string line;
  };
  const Case cases[] = {
      // wine's own DLLs load ucrtbase.dll whatever the game does: its srand is hidden instead.
      {"[Probe]\r\nFrameTrace=1\r\n[Capture]\r\nHashEvery=1\r\nDeterministic=1\r\n",
       L"--no-ucrtbase 1 --hide-export ucrtbase.dll:srand",
       "[ERROR] Capture disabled: ucrtbase.dll srand not found (deterministic mode)"},
      {"[Probe]\r\nFrameTrace=0\r\n[Capture]\r\nTicks=5\r\n", L"", "[ERROR] Capture needs the frame trace; no captures"},
  };
  const std::string old = "tick,width,height,hash,image\r\n7,1,1,0123456789abcdef,0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GameFolder game(L"capture-refused");
    game.InstallGame();
    game.InstallPlugin();
    game.WriteFile(L"Tamrisk.ini", c.ini);
    game.WriteFile(L"Tamrisk.capture.csv", old);
    const GameRun run = game.Run(L"--seconds 0.5 " + c.arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const std::vector<std::string> log = game.LogMessages();
    EXPECT_TRUE(HasLine(log, c.line)) << JoinLines(log);
    EXPECT_EQ(CountContaining(log, "Capture: "), 0u) << JoinLines(log);
    EXPECT_EQ(game.ReadFile(L"Tamrisk.capture.csv"), old);
  }
}

}  // namespace
}  // namespace tamrisk::testing
