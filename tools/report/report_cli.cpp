#include "tools/report/report_cli.h"

#include <fstream>
#include <optional>

#include "tools/report/page_data.h"
#include "tools/report/presentmon_csv.h"
#include "tools/report/report_page.h"
#include "tools/report/run_analysis.h"
#include "tools/report/run_folder.h"

namespace tamrisk::report {
namespace {

constexpr char kUsage[] =
    "usage: tamrisk-report FOLDER [--base NAME] [--output PAGE.html]\n"
    "       tamrisk-report --compare A B [--base NAME] [--output PAGE.html]\n"
    "       tamrisk-report FOLDER --presentmon OUT.csv [--base NAME]\n"
    "Reads the plugin's report files in FOLDER (NAME.frames.csv, NAME.windows.csv, ...; NAME is\n"
    "found from the files, normally Tamrisk) and writes one HTML page, by default FOLDER/NAME.report.html\n"
    "(FOLDER A's NAME.compare.html with --compare), or the frames as a PresentMon CSV.\n";

struct Options {
  std::vector<std::string> folders;
  bool compare = false;
  std::string base, output, presentMon;
};

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (arg == "--compare") {
      options.compare = true;
    } else if (arg == "--base") {
      if (!value(options.base)) return std::nullopt;
    } else if (arg == "--output" || arg == "-o") {
      if (!value(options.output)) return std::nullopt;
    } else if (arg == "--presentmon") {
      if (!value(options.presentMon)) return std::nullopt;
    } else if (arg.starts_with("-") && arg.size() > 1) {
      error = "unknown option " + arg;
      return std::nullopt;
    } else {
      options.folders.push_back(arg);
    }
  }
  const size_t wanted = options.compare ? 2 : 1;
  if (options.folders.size() != wanted) {
    error = options.compare ? "--compare needs two folders" : "one folder expected";
    return std::nullopt;
  }
  if (options.compare && !options.presentMon.empty()) {
    error = "--presentmon exports one run, not a comparison";
    return std::nullopt;
  }
  if (!options.presentMon.empty() && !options.output.empty()) {
    error = "--presentmon writes only the CSV; --output names a page";
    return std::nullopt;
  }
  return options;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
}

}  // namespace

int RunReportTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, out);
    return 0;
  }
  std::string error;
  const std::optional<Options> options = ParseOptions(args, error);
  if (!options) {
    std::fprintf(err, "tamrisk-report: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  std::vector<RunAnalysis> runs;
  for (size_t r = 0; r < options->folders.size(); ++r) {
    const std::string& folder = options->folders[r];
    const std::filesystem::path path = PathOfUtf8(folder);
    std::string reason;
    const std::optional<std::string> base = ChooseBaseName(BaseNamesIn(path), options->base, reason);
    if (!base) {
      std::fprintf(err, "tamrisk-report: %s: %s\n", folder.c_str(), reason.c_str());
      return 1;
    }
    Warnings warnings(err, options->compare ? std::string(r == 0 ? "A: " : "B: ") : std::string());
    RunData data = LoadRun(path, *base, warnings);
    if (!data.Usable()) {
      std::fprintf(err, "tamrisk-report: %s: nothing usable in the report files of %s\n", folder.c_str(),
                   base->c_str());
      return 1;
    }
    runs.push_back(AnalyseRun(std::move(data), warnings.Lines()));
  }

  if (!options->presentMon.empty()) {
    const RunData& run = runs[0].data;
    if (!run.frames || run.frames->Size() == 0) {
      std::fprintf(err, "tamrisk-report: %s: no frames in %s.frames.csv; nothing to export\n",
                   options->folders[0].c_str(), run.base.c_str());
      return 1;
    }
    if (!WriteWholeFile(PathOfUtf8(options->presentMon), PresentMonCsv(*run.frames, run.log))) {
      std::fprintf(err, "tamrisk-report: cannot write %s\n", options->presentMon.c_str());
      return 1;
    }
    std::fprintf(out, "%s\n", options->presentMon.c_str());
    return 0;
  }

  std::string output = options->output;
  if (output.empty())
    output = Utf8OfPath(PathOfUtf8(options->folders[0]) /
                        PathOfUtf8(runs[0].data.base + (options->compare ? ".compare.html" : ".report.html")));
  const std::string title = options->compare ? "Tamrisk: " + options->folders[0] + " vs " + options->folders[1]
                                             : "Tamrisk: " + options->folders[0];
  if (!WriteWholeFile(PathOfUtf8(output), ReportPageHtml(title, PageDataJson(runs)))) {
    std::fprintf(err, "tamrisk-report: cannot write %s\n", output.c_str());
    return 1;
  }
  std::fprintf(out, "%s\n", output.c_str());
  return 0;
}

}  // namespace tamrisk::report
