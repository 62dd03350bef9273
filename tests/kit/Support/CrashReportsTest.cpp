// The crash report's words and the folder it is zipped from: the tail of each log and "about.txt".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/Support/CrashReports.h"
#include "support/ScratchDir.h"

using qm::kit::CrashReport;
using qm::kit::CrashReports;
namespace fs = std::filesystem;

namespace {

std::string crashText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 2025-01-31T14:05:09Z
std::chrono::system_clock::time_point crashMoment() { return std::chrono::system_clock::time_point(std::chrono::seconds(1738332309)); }

}  // namespace

TEST(CrashReportWords, DescribeWhatCrashedAndWhatIsIncluded) {
    CrashReport engine{crashMoment(), {"/h/Logs/engine-app.log", "/h/Logs/engine-3.log"}};
    CrashReport both{crashMoment(), {"/h/Logs/app.log", "/h/Logs/engine-app.log"}};
    EXPECT_FALSE(CrashReports::appCrashed(engine));
    EXPECT_TRUE(CrashReports::appCrashed(both));
    EXPECT_EQ(CrashReports::described(engine),
              "The end of the engine\u2019s log and the app and Linux versions. No scripts, data or results.");
    EXPECT_EQ(CrashReports::described(both),
              "The end of the app\u2019s log, the end of the engine\u2019s log and the app and Linux versions. No scripts, "
              "data or results.");
    EXPECT_EQ(CrashReports::contents(engine), (std::vector<std::string>{"engine-app.log", "engine-3.log", "about.txt"}));
    EXPECT_EQ(CrashReports::zipName(engine), "Quillmar crash report 2025-01-31.zip");
    // 23:30 at five hours behind UTC is the next day in UTC.
    CrashReport late{std::chrono::system_clock::time_point(std::chrono::seconds(1738384200)), {}};
    EXPECT_EQ(CrashReports::zipName(late), "Quillmar crash report 2025-02-01.zip");
}

TEST(CrashReportFolder, HoldsTheLogTailsAndAboutText) {
    qm::test::ScratchDir dir("crash-report");
    std::string longLog, shortLog;
    for (int i = 1; i <= 250; ++i) longLog += "line " + std::to_string(i) + "\n";
    for (int i = 1; i <= 150; ++i) shortLog += "line " + std::to_string(i) + "\n";
    fs::create_directories(dir / "Logs");
    std::ofstream(dir / "Logs" / "engine-app.log") << longLog << "panicked at x\n";
    std::ofstream(dir / "Logs" / "app.log") << shortLog;
    CrashReport report{crashMoment(), {dir / "Logs" / "engine-app.log", dir / "Logs" / "app.log", dir / "Logs" / "engine-9.log"}};
    CrashReports::write(report, {"0.9.2 (317)", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"}, dir / "out" / "report");

    const std::string tail = crashText(dir / "out" / "report" / "engine-app.log");
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 199);
    EXPECT_EQ(tail.rfind("panicked at x\n"), tail.size() - 14);
    EXPECT_EQ(tail.substr(0, 9), "line 53\nl");
    EXPECT_EQ(crashText(dir / "out" / "report" / "app.log"), shortLog);
    EXPECT_EQ(crashText(dir / "out" / "report" / "engine-9.log"), "");  // unreadable: an empty file of that name
    EXPECT_EQ(crashText(dir / "out" / "report" / "about.txt"),
              "Quillmar 0.9.2 (317) on Debian GNU/Linux 12 (bookworm), Linux 6.1.0\nCrashed 2025-01-31T14:05:09Z\n");
}
