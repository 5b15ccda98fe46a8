#include "tools/report/probe_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "probes/probe_csv_headers.h"

namespace tamrisk::report {
namespace {

const ProbeFile& Probe(const std::string& suffix) {
  const auto& files = ProbeFiles();
  return *std::find_if(files.begin(), files.end(), [&](const ProbeFile& f) { return f.suffix == suffix; });
}

TEST(ProbeTablesTest, RowsPerThingAreSummedOverTheWindowsInTheOrderTheyFirstAppear) {
  const std::string jobs = std::string(kJobsCsvHeader) +
                           "1,1.000,base,Physics,10,40,2,100.5,10,20.0,0,1,2,3,4,0,0,0\n"
                           "1,1.000,base,Animation,5,5,0,10.0,5,1.0,0,5,0,0,0,0,0,0\n"
                           "2,2.000,base,Physics,12,48,0,120.25,12,30.0,1,1,2,3,5,0,0,0\n"
                           "2,2.000,T2,Physics,1,1,0,1.0,1,1.0,0,1,0,0,0,0,0,0\n";
  Warnings warnings;
  const auto table = ReadProbeTable(CsvFile::FromText("Tamrisk.jobs.csv", jobs), Probe(".jobs.csv"), warnings);
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(warnings.Lines().empty());
  EXPECT_EQ("summed over the run per step and site", table->note);
  EXPECT_EQ((std::vector<std::string>{"windows", "step", "site", "kicks", "jobs", "inlined", "kick_us", "waits",
                                      "wait_us", "h0", "h1", "h2", "h3_4", "h5_8", "h9_16", "h17_32", "h33"}),
            table->columns);
  const std::vector<std::vector<std::string>> rows = {
      {"2", "base", "Physics", "22", "88", "2", "220.75", "22", "50", "1", "2", "4", "6", "9", "0", "0", "0"},
      {"1", "base", "Animation", "5", "5", "0", "10", "5", "1", "0", "5", "0", "0", "0", "0", "0", "0"},
      {"1", "T2", "Physics", "1", "1", "0", "1", "1", "1", "0", "1", "0", "0", "0", "0", "0", "0"},
  };
  EXPECT_EQ(rows, table->rows);
  EXPECT_FALSE(table->numeric[1]);
  EXPECT_TRUE(table->numeric[3]);
}

TEST(ProbeTablesTest, CensusSlotsGetTheirNamesAndNewtonRowsStayAsWritten) {
  const std::string census = CensusCsvHeader() + "1,1.000,7,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n" +
                             "2,2.000,7,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n" +
                             "2,2.000,9,0,0,0,0,0,3,0,0,0,0,0,0,0,0,0,0\n";
  const std::string slots = "slot,kind,vtable_rva,offset,index,target_rva,target,name\n"
                            "7,vcall,800088,0,1,78bb30,14078bb30,hpl::cInput\n";
  Warnings warnings;
  auto table = ReadProbeTable(CsvFile::FromText("Tamrisk.census.csv", census), Probe(".census.csv"), warnings);
  ASSERT_TRUE(table.has_value());
  NameCensusSlots(*table, CsvFile::FromText("Tamrisk.census.slots.csv", slots), warnings);
  EXPECT_TRUE(warnings.Lines().empty());
  ASSERT_EQ(2u, table->rows.size());
  EXPECT_EQ((std::vector<std::string>{"windows", "slot", "kind", "name", "m_outside"}),
            std::vector<std::string>(table->columns.begin(), table->columns.begin() + 5));
  EXPECT_EQ((std::vector<std::string>{"2", "7", "vcall", "hpl::cInput", "3"}),
            std::vector<std::string>(table->rows[0].begin(), table->rows[0].begin() + 5));
  EXPECT_EQ((std::vector<std::string>{"1", "9", "", "", "0"}),  // a slot the slots file does not name
            std::vector<std::string>(table->rows[1].begin(), table->rows[1].begin() + 5));
  EXPECT_EQ(table->rows[0].size(), table->columns.size());

  std::string row = "1,1.000,1.000,60";
  for (int c = 4; c < 96; ++c) row += ",0";
  row += ",base\n";
  const auto perWindow =
      ReadProbeTable(CsvFile::FromText("Tamrisk.newton.csv", NewtonCsvHeader() + row + row), Probe(".newton.csv"), warnings);
  ASSERT_TRUE(perWindow.has_value());
  EXPECT_EQ("one row per report window, as written", perWindow->note);
  EXPECT_EQ(2u, perWindow->rows.size());
  EXPECT_EQ(97u, perWindow->columns.size());
}

TEST(ProbeTablesTest, AFileWithoutItsKeyColumnIsNotShown) {
  Warnings warnings;
  EXPECT_FALSE(ReadProbeTable(CsvFile::FromText("Tamrisk.scripts.csv", "window,elapsed_s,calls\n1,1.0,3\n"),
                              Probe(".scripts.csv"), warnings));
  EXPECT_EQ((std::vector<std::string>{
                "Tamrisk.scripts.csv line 1: the header is not this version's (missing: step, total_us, excl_us, "
                "key); columns are read by name",
                "Tamrisk.scripts.csv line 1: no column step; Scripts not shown"}),
            warnings.Lines());
}

}  // namespace
}  // namespace tamrisk::report
