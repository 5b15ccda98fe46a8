// The tool from its command line: what it writes, and its exit code and
// one-line message when it cannot.
#include "tools/report/report_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/report/report_fixture.h"

namespace tamrisk::report {
namespace {

using testing::FrameRow;
using testing::TempFolder;

std::string Frames(int count, double intervalUs) {
  std::string text = testing::FramesHeader();
  for (int i = 0; i < count; ++i)
    text += FrameRow({{"begin_ms", std::to_string(i * intervalUs / 1000)},
                      {"interval_us", i == 0 ? "0.0" : std::to_string(intervalUs)},
                      {"ticks", "1"},
                      {"marker", i >= count / 2 ? "1" : "0"}});
  return text;
}

void WriteRun(const TempFolder& folder, const std::string& base, int frames, double intervalUs) {
  folder.Write(base + ".frames.csv", Frames(frames, intervalUs));
  folder.Write(base + ".windows.csv",
               testing::WindowsHeader() + "1,1.000,1.000,60,60,10.0,600,0,0,0,0,15,base,0,0.0,0,-1\n");
  folder.Write(base + ".zones.csv", testing::ZonesHeader() +
                                        "1,1.000,1.000,3,-1,0,main,60,50000.0,5000.0,900.0,"
                                        "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,EngineLoop/</script><b>x\n");
  folder.Write(base + ".tracked.csv", "window,elapsed_s,name,count,mean_us,p50_us,p90_us,p95_us,p99_us,max_us\n"
                                      "1,1.000,EngineLoop,60,800.0,790.0,850.0,870.0,900.0,950.0\n");
  folder.Write(base + ".log", "[x] [INFO] Tamrisk 1.0.0 (ASI plugin), PID 4242\r\n");
}

struct Result {
  int code;
  std::string out, err;
};

Result RunTool(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int code = RunReportTool(args, out, err);
  const auto text = [](std::FILE* file) {
    std::string all;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) all += static_cast<char>(c);
    std::fclose(file);
    return all;
  };
  return {code, text(out), text(err)};
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(ReportCliTest, WritesOneSelfContainedPageBesideTheFiles) {
  TempFolder folder;
  WriteRun(folder, "Tamrisk", 100, 16666.7);
  const std::string dir = folder.Path().string();
  const Result result = RunTool({dir});
  ASSERT_EQ(0, result.code) << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_EQ(dir + "/Tamrisk.report.html\n", result.out);
  const std::string page = folder.Read("Tamrisk.report.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  // Nothing fetched: no element that loads anything, a policy that allows no request,
  // and uPlot inline.
  EXPECT_EQ(0u, Count(page, "<script src") + Count(page, "<link") + Count(page, "<img"));
  EXPECT_EQ(1u, Count(page, "default-src 'none'"));
  EXPECT_EQ(1u, Count(page, "var uPlot="));
  // A zone named to break out of the data's <script> element stays inside it:
  // only the page's own three script elements end.
  EXPECT_EQ(3u, Count(page, "</script>"));
  EXPECT_NE(0u, Count(page, "EngineLoop/\\u003c/script\\u003e\\u003cb\\u003ex"));
  EXPECT_EQ(1u, Count(page, "\"processId\":4242"));
  EXPECT_EQ(1u, Count(page, "{\"key\":\"frames\",\"label\":\"Frames\",\"unit\":\"\",\"decimals\":0,\"a\":99}"));
}

TEST(ReportCliTest, DamagedFilesStillGiveAPageAndTheirWarnings) {
  TempFolder folder;
  WriteRun(folder, "Tamrisk", 10, 10000);
  folder.Write("Tamrisk.frames.csv", Frames(10, 10000) + "1,99.0,100");
  std::filesystem::remove(folder.Path() / "Tamrisk.tracked.csv");
  const Result result = RunTool({folder.Path().string(), "--output", (folder.Path() / "page.html").string()});
  ASSERT_EQ(0, result.code);
  EXPECT_EQ(
      "tamrisk-report: Tamrisk.frames.csv line 12: the file ends inside this row (cut off when the game stopped); "
      "row skipped\ntamrisk-report: Tamrisk.tracked.csv: missing\n",
      result.err);
  const std::string page = folder.Read("page.html");
  EXPECT_EQ(1u, Count(page, "\"warnings\":[\"Tamrisk.frames.csv line 12: the file ends inside this row"));
}

TEST(ReportCliTest, ComparesTwoRunsAndExportsPresentMon) {
  TempFolder a, b;
  WriteRun(a, "Tamrisk", 100, 10000);
  WriteRun(b, "Tamrisk", 100, 8000);
  const Result compared = RunTool({"--compare", a.Path().string(), b.Path().string()});
  ASSERT_EQ(0, compared.code) << compared.err;
  const std::string page = a.Read("Tamrisk.compare.html");
  EXPECT_EQ(1u, Count(page, "\"mode\":\"compare\""));
  EXPECT_EQ(1u, Count(page, "{\"key\":\"averageFps\",\"label\":\"Average FPS\",\"unit\":\"fps\",\"decimals\":1,"
                            "\"a\":100,\"b\":125,\"difference\":25,\"percent\":25,\"verdict\":1}"));

  const std::string csv = (b.Path() / "capture.csv").string();
  const Result exported = RunTool({b.Path().string(), "--presentmon", csv});
  ASSERT_EQ(0, exported.code) << exported.err;
  const std::string text = b.Read("capture.csv");
  EXPECT_EQ(100u, Count(text, "\n"));  // the header and 99 frames
  EXPECT_EQ(99u, Count(text, "amnesiathebunker.exe,4242,0x0000000000000000,OpenGL,"));
}

struct FailureCase {
  std::string name;
  std::vector<std::string> files;  // written with a frames file of 10 frames each
  std::vector<std::string> args;   // after the folder; "@" stands for it
  int code;
  std::string message;  // the last line of stderr (after the warnings), "@" for the folder
};

TEST(ReportCliTest, OneLineMessagesWhenNothingCanBeWritten) {
  const FailureCase cases[] = {
      {"empty folder", {}, {}, 1,
       "tamrisk-report: @: no report files (NAME.frames.csv, NAME.windows.csv, NAME.zones.csv or NAME.tracked.csv)\n"},
      {"two plugins' files", {"Left.frames.csv", "Right.frames.csv"}, {}, 1,
       "tamrisk-report: @: report files of several plugins (Left, Right); choose one with --base NAME\n"},
      {"output in a folder that does not exist", {"Tamrisk.frames.csv"}, {"--output", "@/no/such/page.html"}, 1,
       "tamrisk-report: cannot write @/no/such/page.html\n"},
      {"nothing usable", {"Tamrisk.frames.csv=time,value\n"}, {}, 1,
       "tamrisk-report: @: nothing usable in the report files of Tamrisk\n"},
      {"unknown option", {"Tamrisk.frames.csv"}, {"--colour"}, 2, "tamrisk-report: unknown option --colour\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string dir = folder.Path().string();
    for (const std::string& file : c.files) {
      const size_t equals = file.find('=');
      folder.Write(file.substr(0, equals), equals == std::string::npos ? Frames(10, 10000) : file.substr(equals + 1));
    }
    std::vector<std::string> args = {dir};
    for (std::string arg : c.args) args.push_back(arg.starts_with("@") ? dir + arg.substr(1) : arg);
    const Result result = RunTool(args);
    EXPECT_EQ(c.code, result.code);
    if (c.code == 2) {
      EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;  // the usage follows
    } else {
      std::string message = c.message;
      for (size_t at; (at = message.find('@')) != std::string::npos;) message.replace(at, 1, dir);
      const size_t lastLine = result.err.rfind('\n', result.err.size() - 2);
      EXPECT_EQ(message, result.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1));
    }
    EXPECT_EQ("", result.out);
  }
}

TEST(ReportCliTest, BaseNameChosenAmongSeveral) {
  TempFolder folder;
  WriteRun(folder, "Left", 10, 10000);
  WriteRun(folder, "Right", 20, 10000);
  const Result result = RunTool({folder.Path().string(), "--base", "Right"});
  ASSERT_EQ(0, result.code) << result.err;
  EXPECT_EQ(1u, Count(folder.Read("Right.report.html"), "\"a\":19}"));
  // With "Tamrisk" among them, it is the one.
  WriteRun(folder, "Tamrisk", 30, 10000);
  ASSERT_EQ(0, RunTool({folder.Path().string()}).code);
  EXPECT_EQ(1u, Count(folder.Read("Tamrisk.report.html"), "{\"key\":\"frames\",\"label\":\"Frames\",\"unit\":\"\",\"decimals\":0,\"a\":29}"));
}

}  // namespace
}  // namespace tamrisk::report
