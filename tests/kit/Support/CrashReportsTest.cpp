// The crash report's words and the folder it is zipped from: the tail of each log and "about.txt".
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/types.h>

#include "kit/App/CrashOffer.h"
#include "kit/Engine/EngineTestSupport.h"
#include "kit/Support/CrashReports.h"
#include "support/ScratchDir.h"

using qm::kit::CrashOffer;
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

// A log in `logs` modified `seconds` after the crash moment.
void writeLog(const fs::path& logs, const std::string& name, const std::string& text, int seconds) {
    fs::create_directories(logs);
    std::ofstream(logs / name) << text;
    fs::last_write_time(logs / name, std::chrono::file_clock::from_sys(crashMoment() + std::chrono::seconds(seconds)));
}

std::vector<std::string> namesOf(const std::optional<CrashReport>& report) {
    std::vector<std::string> out;
    if (report)
        for (const auto& f : report->files) out.push_back(f.filename().string());
    return out;
}

}  // namespace

TEST(CrashDiscovery, FindsPanicsOfTheAppAndItsEnginesSinceTheLastOffer) {
    qm::test::ScratchDir dir("crash-discovery");
    const fs::path logs = dir / "Logs";
    const std::string panic = "started\nthread 'main' panicked at engine/sim/Fill.cpp:40\n";
    writeLog(logs, "engine-Alpha-00000000.log", panic, 0);     // modified at the last offer: seen
    writeLog(logs, "engine-Beta-11111111.log", panic, 1);      // a second later
    writeLog(logs, "app.log", "panicked at SIGSEGV\n", 3);
    writeLog(logs, "engine-Gamma-22222222.log", "started\nnothing wrong\n", 5);
    writeLog(logs, "notes.log", panic, 5);                     // not a log of ours
    writeLog(logs, "engine-Delta-33333333.txt", panic, 5);     // not a log
    writeLog(logs, "engine-Eps-44444444.log.1", panic, 5);     // a rotated copy
    const auto found = CrashOffer::latest(logs, crashMoment());
    ASSERT_TRUE(found);
    EXPECT_EQ(namesOf(found), (std::vector<std::string>{"app.log", "engine-Beta-11111111.log"}));
    EXPECT_EQ(found->date, crashMoment() + std::chrono::seconds(3));
    EXPECT_TRUE(CrashReports::appCrashed(*found));

    // Nothing after the newest of them; no folder at all.
    EXPECT_FALSE(CrashOffer::latest(logs, crashMoment() + std::chrono::seconds(3)));
    EXPECT_FALSE(CrashOffer::latest(dir / "nowhere", crashMoment()));
}

TEST(CrashDiscovery, TheFiveNewestAreOfferedAndEqualTimesGoByNameGreatestFirst) {
    qm::test::ScratchDir dir("crash-discovery");
    const fs::path logs = dir / "Logs";
    const std::string panic = "panicked at x\n";
    for (int i = 0; i < 5; ++i) writeLog(logs, "engine-" + std::to_string(i) + ".log", panic, 10 + i);
    writeLog(logs, "app.log", panic, 20);
    writeLog(logs, "engine-b.log", panic, 20);
    writeLog(logs, "engine-a.log", panic, 20);
    const auto found = CrashOffer::latest(logs, crashMoment());
    EXPECT_EQ(namesOf(found),
              (std::vector<std::string>{"engine-b.log", "engine-a.log", "app.log", "engine-4.log", "engine-3.log"}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->date, crashMoment() + std::chrono::seconds(20));
}

TEST(CrashDiscovery, APanicIsFoundWhereverItSitsInALongLog) {
    qm::test::ScratchDir dir("crash-discovery");
    const fs::path logs = dir / "Logs";
    const std::string mark = "panicked at";
    // The log is searched a block of 1 MiB at a time: the mark at the start, across the first
    // block's end, right after it, and at the very end of a log of several blocks.
    const size_t block = size_t(1) << 20;
    for (size_t at : {size_t(0), block - 5, block - mark.size(), block, 3 * block + 17}) {
        SCOPED_TRACE(at);
        std::string text(at, 'x');
        text += mark;
        writeLog(logs, "engine-long.log", text, 1);
        EXPECT_EQ(namesOf(CrashOffer::latest(logs, crashMoment())), std::vector<std::string>{"engine-long.log"});
        // The same log with the mark cut short by one letter holds no panic.
        writeLog(logs, "engine-long.log", text.substr(0, text.size() - 1), 1);
        EXPECT_FALSE(CrashOffer::latest(logs, crashMoment()));
    }
}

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

// An engine that crashes, and the application started again: its client empties the log at its
// first launch, yet the offer found at start still reports the crashed session's log, and once
// that offer is dealt with the same crash is not found again.
class EngineCrashReport : public qm::kit::testing::EngineTest {};

TEST_F(EngineCrashReport, TheCrashedSessionsLogIsReportedAfterTheEngineStartsAgain) {
    using namespace qm::kit::testing;
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    const fs::path logs = fs::path(logPath().toStdString()).parent_path();
    {
        auto crashed = realClient();
        qm::core::Json params = qm::core::Json::object();
        params["ms"] = 30000;
        auto job = crashed->job<qm::core::Json>("debug.sleep", params);
        ASSERT_TRUE(spinUntil([&] { return crashed->currentJob() == QString("debug.sleep"); }));
        ::kill(static_cast<pid_t>(*crashed->processIdentifier()), SIGSEGV);
        ASSERT_TRUE(engineErrorOf(job.task));
        stop(*crashed);
    }
    const auto offered = CrashOffer::latest(logs, before);
    ASSERT_TRUE(offered);
    ASSERT_EQ(namesOf(offered), std::vector<std::string>{"engine-app.log"});

    // The next session's engine starts before the user answers the offer.
    auto next = realClient();
    ASSERT_TRUE(waitFor(next->start()));
    EXPECT_EQ(crashText(logs / "engine-app.log").find("panicked at"), std::string::npos);

    CrashReports::write(*offered, {"0.9.2 (317)", "Linux"}, logs.parent_path() / "report");
    const std::string tail = crashText(logs.parent_path() / "report" / "engine-app.log");
    EXPECT_NE(tail.find("panicked at"), std::string::npos) << tail;
    EXPECT_NE(tail.find("--- qlm serve, launch 1, "), std::string::npos);
    EXPECT_TRUE(fs::exists(logs.parent_path() / "report" / "about.txt"));

    // Declined: nothing is offered up to the crashed log's time, the kept log included.
    EXPECT_EQ(CrashOffer::latest(logs, offered->date), std::nullopt);
    stop(*next);
}
