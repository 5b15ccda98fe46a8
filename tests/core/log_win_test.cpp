// The log writes to one process-wide handle, so this program opens it once, in a
// folder whose name needs UTF-8, and every test reads the same file back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "tests/support/win_files.h"

namespace tamrisk {
namespace {

std::wstring LogFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"Tamrisk J\u00e9r\u00f4me " + std::to_wstring(GetCurrentProcessId());
}

using testing::ReadFileBytes;

class LogFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CreateDirectoryW(LogFolder().c_str(), nullptr);
    path_ = LogFolder() + L"\\Tamrisk.log";
    DeleteFileW(path_.c_str());
    LogLine(kInfo, L"dropped: logged before the log is open");
    ASSERT_TRUE(OpenLog(path_));
    ASSERT_TRUE(OpenLog(L"Z:\\nonexistent\\second-open-is-a-no-op.log"));
  }
  static std::wstring path_;
};
std::wstring LogFile::path_;

TEST_F(LogFile, StoresAccentedTextAsUtf8WithLevelWords) {
  LogLine(kWarn, L"Path C:\\Spiele\\Bunker J\u00e9r\u00f4me");
  LogLine(7, L"odd level");
  const std::string text = ReadFileBytes(path_);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("] [WARN] Path C:\\Spiele\\Bunker J\xc3\xa9r\xc3\xb4me\r\n"), std::string::npos);
  EXPECT_NE(text.find("] [UNKNOWN] odd level\r\n"), std::string::npos);
}

TEST_F(LogFile, LinesFromTwoThreadsNeverInterleave) {
  constexpr int kLinesPerThread = 300;
  auto writer = [](wchar_t tag) {
    const std::wstring message = L"thread " + std::wstring(200, tag);
    for (int i = 0; i < kLinesPerThread; ++i) LogLine(kInfo, message);
  };
  std::thread a(writer, L'a'), b(writer, L'b');
  a.join();
  b.join();

  int countA = 0, countB = 0;
  const std::string text = ReadFileBytes(path_);
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  for (const std::string& line : testing::SplitCrLf(text)) {
    if (line.find("thread ") == std::string::npos) continue;
    ASSERT_EQ(line.size(), 33u + 7u + 200u) << line;  // the prefix "[date time] [INFO] " is 33 bytes
    const std::string tail = line.substr(40);
    if (tail == std::string(200, 'a')) ++countA;
    else if (tail == std::string(200, 'b')) ++countB;
    else ADD_FAILURE() << "mixed line: " << line;
  }
  EXPECT_EQ(countA, kLinesPerThread);
  EXPECT_EQ(countB, kLinesPerThread);
}

}  // namespace
}  // namespace tamrisk
