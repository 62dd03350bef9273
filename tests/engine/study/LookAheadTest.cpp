// The look-ahead check against tiny shell programs: an honest one passes, one that peeks at the
// next day's price is caught, and failures of the command are failures of the check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "core/io/Files.h"
#include "engine/sim/SignalsInputs.h"
#include "engine/study/LookAhead.h"
#include "engine/study/LookAheadData.h"
#include "support/SignalsTestStore.h"

using namespace qm::engine::study;
using qm::core::LookAheadParams;
using qm::engine::data::SecurityKind;
using qm::engine::sim::SignalsError;
using qm::test::SignalsTestSecurity;

namespace {

// The shell programs live here. It is also the folder the commands run in, which is why the tests
// name the programs without a path.
std::string fixtures() { return std::string(QM_FIXTURES_DIR) + "/lookahead"; }

// Gives each test a fresh store of two stocks with ten weekday bars from 2024-01-01 to 2024-01-12.
// The closes both rise and fall, so a rule on the previous or the next close has rows to give.
class LookAheadOnHandStore : public ::testing::Test {
protected:
    void SetUp() override {
        open_ = qm::test::signalsStore(dir_ / "store",
                                       {{1, "AAA", SecurityKind::stock, {10, 11, 12, 13, 12, 11, 10, 11, 12, 13}, 0, {}, ""},
                                        {2, "BBB", SecurityKind::stock, {20, 19, 21, 22, 20, 23, 24, 22, 21, 25}, 0, {}, ""}});
    }
    // {data} and {out} are placeholders in the command for the folder the program reads and the
    // one it writes to.
    LookAheadParams params(const std::string& program) const { return {"sh " + program + " {data} {out}", fixtures()}; }
    // Runs the check and turns a SignalsError into its message, leaving the error's code in code_.
    // An empty result means that nothing was thrown; a check that finds look-ahead still returns
    // normally and so gives an empty string too.
    std::string failure(const LookAheadParams& p, LookAheadControl control = {}) {
        try {
            runLookAhead(*open_, p, control);
        } catch (const SignalsError& e) {
            code_ = e.code();
            return e.what();
        }
        // Cleared so that a code from an earlier call in the same test can't pass for this one's.
        code_.clear();
        return "";
    }
    // Declared before open_ and so destroyed after it: the opened store is released before the
    // folder it lies in.
    qm::test::SignalsTempDir dir_;
    std::shared_ptr<const qm::engine::data::OpenStore> open_;
    std::string code_;
};

}  // namespace

TEST_F(LookAheadOnHandStore, AnHonestProgramPassesEveryCut) {
    std::vector<std::pair<int64_t, int64_t>> progress;
    LookAheadControl control;
    control.progress = [&](int64_t done, int64_t total) { progress.push_back({done, total}); };
    qm::core::LookAheadCheck c = runLookAhead(*open_, params("honest.sh"), control);
    EXPECT_TRUE(c.ok) << c.message;
    // A closes above its previous close on 6 of its 9 later bars, B on 5.
    EXPECT_EQ(c.rows, 11);
    ASSERT_EQ(c.cuts.size(), 6u);
    for (size_t i = 0; i < c.cuts.size(); ++i) {
        EXPECT_TRUE(c.cuts[i].ok);
        // copy names the data copy that gave a difference, so it stays unset on a cut that passes.
        EXPECT_FALSE(c.cuts[i].copy);
        if (i) {
            // Strictly rising dates also rule out the same day being tested twice.
            EXPECT_LT(c.cuts[i - 1].date, c.cuts[i].date);
        }
    }
    EXPECT_EQ(c.cuts.front().date.iso(), "2024-01-02");
    EXPECT_EQ(c.cuts.back().date.iso(), "2024-01-11");
    ASSERT_FALSE(progress.empty());
    // 1 + 6 × 3 = 19 runs of the program.
    EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{19, 19}));  // the whole data, then 6 days × 3 copies
}

TEST_F(LookAheadOnHandStore, AProgramThatPeeksIsCaught) {
    qm::core::LookAheadCheck c = runLookAhead(*open_, params("peeking.sh"));
    EXPECT_FALSE(c.ok);
    EXPECT_GT(c.rows, 0);
    ASSERT_EQ(c.cuts.size(), 6u);
    auto failed = c.failed();
    ASSERT_FALSE(failed.empty());
    // On 2024-01-02 A's next close (12) is higher: the whole data gives a row that the cut copy can't.
    const auto& first = c.cuts.front();
    EXPECT_FALSE(first.ok);
    // Each day is tried on several copies; the one reported here is the copy that ends on that
    // day, where the close of 12 on 01-03 is missing.
    EXPECT_EQ(first.copy, qm::core::LookAheadCopy::cut);
    EXPECT_EQ(first.file, std::optional<std::string>("entries_long.csv"));
    ASSERT_TRUE(first.row);
    EXPECT_EQ(first.row->date.iso(), "2024-01-02");
    EXPECT_EQ(first.row->id.rawValue, 1);
    EXPECT_NE(first.message->find("2024-01-02"), std::string::npos) << *first.message;
    // Every cut day is followed by a move the program reads, so no cut passes.
    EXPECT_EQ(failed.size(), 6u);
    EXPECT_NE(c.message.find("6 of 6"), std::string::npos) << c.message;
}

TEST_F(LookAheadOnHandStore, FailuresOfTheCommandFailTheCheck) {
    std::string m = failure(params("failing.sh"));
    EXPECT_EQ(code_, "SIGNALS_ERROR");
    // The first line of the message says what went wrong and on which data. What the command wrote
    // to standard error follows after the line break.
    auto lf = m.find('\n');
    ASSERT_NE(lf, std::string::npos) << m;
    EXPECT_NE(m.substr(0, lf).find("exit status 3"), std::string::npos) << m;
    EXPECT_NE(m.substr(0, lf).find("the whole data"), std::string::npos) << m;
    // Taking everything from "giving up" to the end shows that the message stops there, with no
    // line break left behind.
    EXPECT_EQ(m.substr(m.find("giving up")), "giving up");
    EXPECT_EQ(m.substr(lf + 1, 17), "no model file in ");

    m = failure(params("silent.sh"));
    EXPECT_EQ(code_, "SIGNALS_ERROR");
    EXPECT_NE(m.find("wrote no signals"), std::string::npos) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos);  // nothing on standard error

    // Without {out} the command has nowhere to write its signals, so the request is refused with a
    // code of its own instead of SIGNALS_ERROR.
    m = failure({"sh honest.sh {data}", fixtures()});
    EXPECT_EQ(code_, "BAD_REQUEST");
    m = failure({"sh honest.sh {data} {out}", fixtures() + "/no-such-folder"});
    EXPECT_EQ(code_, "NOT_FOUND");
    EXPECT_EQ(m, "The folder " + fixtures() + "/no-such-folder to run the signals command in doesn’t exist.");

    LookAheadControl quick;
    quick.timeLimit = std::chrono::milliseconds(300);
    // The # makes the shell read the placeholders as a comment. The command thus contains both, as
    // required, while sleep gets just its number.
    m = failure({"sleep 20 # {data} {out}", fixtures()}, quick);
    EXPECT_EQ(code_, "SIGNALS_ERROR");
    EXPECT_NE(m.find("ran longer"), std::string::npos) << m;
}

TEST_F(LookAheadOnHandStore, CancellingStopsTheRunningCommand) {
    // Atomic because the thread below sets it while the check reads it through the callback.
    std::atomic<bool> stop{false};
    LookAheadControl control;
    control.cancelled = [&] { return stop.load(); };
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    auto start = std::chrono::steady_clock::now();
    failure({"sleep 30 # {data} {out}", fixtures()}, control);
    t.join();
    EXPECT_EQ(code_, "CANCELLED");
    // Far below the 30 seconds of the sleep, so the command must have been stopped rather than
    // waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(LookAheadShell, QuotedPathsReachTheProgramUnchanged) {
    // Each text holds something the shell would act on if it weren't quoted: spaces, quotes, a
    // command substitution, separators, a wildcard. The empty text must come back empty.
    for (std::string text : {"plain", "with space", "it's", "$(touch /tmp/qlm-should-not-exist)", "a;b|c&d", "`x` \"y\" \\z",
                             "*", ""}) {
        // printf %s adds no line break, so the output can be compared with the text exactly.
        std::string cmd = "printf %s " + shellQuote(text);
        FILE* f = popen(cmd.c_str(), "r");
        ASSERT_NE(f, nullptr);
        std::string got;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
        pclose(f);
        EXPECT_EQ(got, text);
    }
    // If the substitution had been run instead of printed, touch would have created this file.
    EXPECT_FALSE(std::filesystem::exists("/tmp/qlm-should-not-exist"));
}

TEST_F(LookAheadOnHandStore, CopiesCutOrScaleOnlyAfterTheDay) {
    // Weekday 2 counts from 0, so it is 2024-01-03, the third bar.
    DataCopy cut{DataCopy::Kind::cut, qm::test::signalsWeekday(2)};
    writeDataCopy(*open_, cut, dir_ / "cut");
    DataCopy doubled{DataCopy::Kind::doubled, qm::test::signalsWeekday(2)};
    writeDataCopy(*open_, doubled, dir_ / "doubled");
    // Keeps a line once its line break is reached, so the counts below are of finished lines.
    auto lines = [](const std::filesystem::path& p) {
        std::vector<std::string> out;
        std::string text = qm::core::readFile(p), line;
        for (char c : text) {
            if (c == '\n') { out.push_back(line); line.clear(); }
            else line += c;
        }
        return out;
    };
    auto c = lines(dir_ / "cut" / "bars.csv");
    // The header, then three bars for each stock: the day of the cut is itself kept.
    ASSERT_EQ(c.size(), 1u + 3 + 3);
    EXPECT_EQ(c[0], "id,date,open,high,low,close,volume");
    EXPECT_EQ(c[3], "1,2024-01-03,12,13,11,12,1020");
    auto d = lines(dir_ / "doubled" / "bars.csv");
    ASSERT_EQ(d.size(), 1u + 10 + 10);
    EXPECT_EQ(d[3], "1,2024-01-03,12,13,11,12,1020");
    // The first bar after the day has its prices doubled, with the close going from 13 to 26,
    // while the volume stays at 1030. The day's own bar above is unchanged.
    EXPECT_EQ(d[4], "1,2024-01-04,26,28,24,26,1030");
    EXPECT_EQ(lines(dir_ / "cut" / "securities.csv")[1], "1,AAA Inc,STOCK,NYSE,USD,,,1,1,,,");
}
