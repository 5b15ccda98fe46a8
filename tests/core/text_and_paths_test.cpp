#include <gtest/gtest.h>

#include "core/log_format.h"
#include "core/paths.h"
#include "core/split_list.h"
#include "core/wide_text.h"

namespace tamrisk {
namespace {

TEST(BasePath, CutsTheExtensionOfTheFileOnly) {
  struct {
    const wchar_t* dll;
    const wchar_t* base;
  } cases[] = {
      {L"C:\\Games\\Bunker\\Tamrisk.asi", L"C:\\Games\\Bunker\\Tamrisk"},
      {L"C:\\Games\\v1.2\\Tamrisk", L"C:\\Games\\v1.2\\Tamrisk"},
      {L"C:/Games/v1.2/Tamrisk.x.asi", L"C:/Games/v1.2/Tamrisk.x"},
      {L"Tamrisk.asi", L"Tamrisk"},
      {L"Tamrisk", L"Tamrisk"},
  };
  for (const auto& c : cases) EXPECT_EQ(BasePathOf(c.dll), c.base) << c.dll;
  EXPECT_EQ(FolderOf(L"C:\\Games\\v1.2\\Tamrisk"), L"C:\\Games\\v1.2\\");
  EXPECT_EQ(FolderOf(L"Tamrisk"), L"");
}

TEST(HostCheck, AcceptsTheTwoExecutablesInAnyLetterCase) {
  EXPECT_TRUE(IsAcceptedHost(HostFileNameOf(L"C:\\Games\\AmnesiaTheBunker.EXE")));
  EXPECT_TRUE(IsAcceptedHost(HostFileNameOf(L"D:/x/amnesiathebunker_NoSteam.exe")));
  EXPECT_TRUE(IsAcceptedHost(HostFileNameOf(L"amnesiathebunker.exe")));
  EXPECT_FALSE(IsAcceptedHost(HostFileNameOf(L"C:\\Games\\amnesiathebunkerx.exe")));
  EXPECT_FALSE(IsAcceptedHost(HostFileNameOf(L"C:\\amnesiathebunker.exe\\other.exe")));
  EXPECT_FALSE(IsAcceptedHost(HostFileNameOf(L"")));
}

TEST(SplitList, DropsBlanksAndEmptyItemsAndNarrows) {
  EXPECT_EQ(SplitList(L" 10, 2 0,,\t30 ,"), (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_TRUE(SplitList(L" , ,").empty());
  EXPECT_TRUE(SplitList(L"").empty());
  EXPECT_EQ(SplitList(std::wstring(1, static_cast<wchar_t>(0x0141))), (std::vector<std::string>{"\x41"}));
  EXPECT_EQ(LeadingInteger("120abc"), 120);
  EXPECT_EQ(LeadingInteger("-7"), -7);
  EXPECT_EQ(LeadingInteger("abc"), 0);
}

TEST(LogFormat, LineHasPrefixMessageAndCrLf) {
  const LocalTime time{2026, 3, 4, 5, 6, 7, 89};
  EXPECT_EQ(FormatLogLine(kInfo, time, L"Hooks live"), "[2026-03-04 05:06:07.089] [INFO] Hooks live\r\n");
  EXPECT_EQ(FormatLogLine(kWarn, time, L""), "[2026-03-04 05:06:07.089] [WARN] \r\n");
  EXPECT_EQ(FormatLogLine(7, time, L"x"), "[2026-03-04 05:06:07.089] [UNKNOWN] x\r\n");
  EXPECT_EQ(FormatLogLine(-1, time, L"x"), "[2026-03-04 05:06:07.089] [UNKNOWN] x\r\n");
  EXPECT_EQ(FormatLogLine(kError, time, L"Caf\u00e9 \u20ac"), "[2026-03-04 05:06:07.089] [ERROR] Caf\xc3\xa9 \xe2\x82\xac\r\n");
  EXPECT_EQ(FormatLogLine(kDebug, time, L"x").substr(26, 7), "[DEBUG]");
}

TEST(WideText, ConvertsBothWaysAndRefusesBrokenText) {
  const std::string utf8 = "C:\\J\xc3\xa9r\xc3\xb4me\\\xf0\x9f\x8e\xae";
  EXPECT_EQ(WideToUtf8(Utf8ToWide(utf8)), utf8);
  EXPECT_EQ(Utf8ToWide(""), L"");
  EXPECT_EQ(WideToUtf8(L""), "");
  EXPECT_EQ(Utf8ToWide("a\xff").size(), 2u);  // a malformed byte becomes one replacement character
  std::wstring lone(1, static_cast<wchar_t>(0xD800));
  EXPECT_EQ(WideToUtf8(lone), "");
  EXPECT_EQ(FormatNarrow("%d-%s", 42, "x"), "42-x");
  EXPECT_EQ(FormatNarrow("%s", std::string(3000, 'a').c_str()).size(), 2047u);
}

}  // namespace
}  // namespace tamrisk
