#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "core/io/Files.h"
#include "kit/Results/RunExportName.h"
#include "support/RunFixture.h"

using namespace qm::kit;

namespace {
// A point in time given in the machine's time zone.
TimePoint local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}
}  // namespace

TEST(RunExportName, NamesOfARunWithItsCreationTime) {
    RunEntry run{"/p/runs/20240305-090741-momentum-0a1b", local(2024, 3, 5, 9, 7, 41), "momentum"};
    EXPECT_EQ(RunExportName::report(run), "momentum 2024-03-05 09.07.html");
    EXPECT_EQ(RunExportName::tables(run), "momentum 2024-03-05 09.07 CSV");
    EXPECT_EQ(RunExportName::python(run), "momentum 2024-03-05 09.07 Python");
}

TEST(RunExportName, NamesWithoutACreationTimeUseTheFolderName) {
    RunEntry run{"/p/runs/odd folder", std::nullopt, "odd folder"};
    EXPECT_EQ(RunExportName::report(run), "odd folder.html");
    EXPECT_EQ(RunExportName::tables(run), "odd folder CSV");
    EXPECT_EQ(RunExportName::python(run), "odd folder Python");
    SearchEntry study{"/p/searches/whatever", std::nullopt, "whatever"};
    EXPECT_EQ(RunExportName::report(study, true), "whatever.html");
    EXPECT_EQ(RunExportName::report(study, false), "whatever.html");
}

TEST(RunExportName, StudyReports) {
    SearchEntry study{"/p/searches/20240305-090741-momentum-0a1b", local(2024, 3, 5, 9, 7, 41), "momentum"};
    EXPECT_EQ(RunExportName::report(study, false), "momentum search 2024-03-05 09.07.html");
    EXPECT_EQ(RunExportName::report(study, true), "momentum walk-forward 2024-03-05 09.07.html");
}

TEST(RunExportName, TimeTextIsZeroPaddedAndDropsSeconds) {
    EXPECT_EQ(RunExportName::when(local(2024, 1, 2, 0, 5, 59)), "2024-01-02 00.05");
    EXPECT_EQ(RunExportName::when(local(2024, 12, 31, 23, 59, 59) + std::chrono::milliseconds(999)), "2024-12-31 23.59");
}

// The report names a run's data by the library entry holding it: the entry found by the run's own
// fingerprint; nothing (the report then gives the fingerprint) when no entry holds it, when the
// library is empty or when the folder's manifest can't be read.
TEST(RunExportName, TheDataNameComesFromTheRunsOwnFingerprint) {
    qm::test::RunTempDir dir;
    qm::test::writeRunFiles(dir / "run", qm::test::alphaRun());  // made on "fp-alpha-0001"
    std::filesystem::create_directories(dir / "broken");
    qm::core::writeFileAtomically(dir / "broken" / "manifest.json", "{\"data_fingerprint\":");
    struct Case {
        const char* folder;
        std::map<std::string, std::string> names;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"run", {{"fp-alpha-0001", "Sample"}, {"fp-other", "Futures"}}, "Sample"},
        {"run", {{"fp-other", "Futures"}}, std::nullopt},
        {"run", {}, std::nullopt},
        {"broken", {{"fp-alpha-0001", "Sample"}}, std::nullopt},
        {"nowhere", {{"fp-alpha-0001", "Sample"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunExportName::dataName(dir / c.folder, c.names), c.expected) << c.folder << " " << c.names.size();
}
