// What changed between two runs the engine made, through the real `qlm serve`: two runs of one
// script, the second with another entry level and one line of the script changed. The history
// model asks the engine once exactly two runs are compared, keeps the answer while the same pair
// is compared again, reports a failed request, and drops the answer for any other number of runs.
// Then the check that every run of a project reproduces, with one run edited by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <fstream>
#include <sstream>

#include "kit/Engine/EngineTestSupport.h"
#include "kit/History/ChangePart.h"
#include "kit/History/HistoryModel.h"
#include "kit/History/ReproAllModel.h"
#include "support/RestampRun.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

bool changesQlm(const std::string& arguments) {
    return std::system(("'" + std::string(QM_QLM_PATH) + "' " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

std::string changesRead(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A store and, in a project's "runs" folder, two rsi2_pullback runs: the older as the example is,
// the newer with entry_level 25 and "max bars 6" for "max bars 10". Made once.
struct ChangedRuns {
    test::ScratchDir dir{"changes-engine"};
    fs::path store = dir / "store";
    fs::path project = dir / "project";
    fs::path older = project / "runs" / "20240101-090000-rsi2_pullback-0001";
    fs::path newer = project / "runs" / "20240102-090000-rsi2_pullback-0001";
    bool made = false;
    ChangedRuns() {
        const fs::path example = fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm";
        std::string text = changesRead(example);
        const size_t at = text.find("max bars   10");
        if (at == std::string::npos) return;
        text.replace(at, 13, "max bars   6");
        fs::create_directories(dir / "edited");
        std::ofstream(dir / "edited" / "rsi2_pullback.qlm", std::ios::binary) << text;
        made = changesQlm("synth small '" + store.string() + "'") &&
               changesQlm("run '" + example.string() + "' --store '" + store.string() + "' --out '" + older.string() + "'") &&
               changesQlm("run '" + (dir / "edited" / "rsi2_pullback.qlm").string() + "' --store '" + store.string() +
                          "' --out '" + newer.string() + "' --param entry_level=25");
    }
};

ChangedRuns& changedRuns() {
    static ChangedRuns runs;
    return runs;
}

RunEntry changedEntry(const fs::path& folder, int64_t seconds) {
    return RunEntry{folder, std::chrono::system_clock::from_time_t(seconds), "rsi2_pullback"};
}

class ChangesEngine : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(changedRuns().made);
        client_ = realClient();
        model_.setEngine(client_.get());
    }
    void TearDown() override { stop(*client_); }

    bool settled() {
        return spinUntil([&] { return !model_.isComparing() && model_.changes() && !model_.changes()->loading(); }, 60000);
    }

    std::unique_ptr<EngineClient> client_;
    HistoryModel model_;
    RunEntry older_ = changedEntry(changedRuns().older, 1704099600);
    RunEntry newer_ = changedEntry(changedRuns().newer, 1704186000);
};

}  // namespace

TEST_F(ChangesEngine, TwoRunsGetTheEnginesAnswerOlderFirst) {
    int announced = 0;
    QObject::connect(&model_, &HistoryModel::changesChanged, [&] { ++announced; });
    // The table lists the newer run first; the older one is still the first of the pair.
    model_.compare({older_.id(), newer_.id()}, {newer_, older_}, {});
    ASSERT_TRUE(spinUntil([&] { return model_.changes().has_value(); }, 60000));
    EXPECT_TRUE(model_.changes()->loading());  // pending before the answer
    ASSERT_TRUE(settled());
    const auto& state = *model_.changes();
    ASSERT_TRUE(state.changes) << state.failure.value_or("");
    EXPECT_EQ(state.first.entry.id(), older_.id());
    EXPECT_EQ(state.second.entry.id(), newer_.id());
    // Same script: headers without it, labels with it.
    EXPECT_EQ(state.first.header.find("rsi2_pullback"), std::string::npos);
    EXPECT_NE(state.first.label.find("rsi2_pullback"), std::string::npos);

    const core::RunChanges& c = *state.changes;
    EXPECT_FALSE(c.headline.empty());
    EXPECT_TRUE(c.sameData);
    ASSERT_EQ(c.params.size(), 1u);
    EXPECT_EQ(c.params[0].name, "entry_level");
    EXPECT_EQ(c.params[0].a, 10.0);
    EXPECT_EQ(c.params[0].b, 25.0);
    ASSERT_EQ(c.scripts.size(), 1u);
    const auto& script = c.scripts[0];
    EXPECT_FALSE(script.same);
    int removed = 0, added = 0;
    for (const auto& l : script.lines) {
        if (l.kind == core::RunChanges::Script::Line::Kind::removed) {
            ++removed;
            EXPECT_NE(l.text.find("max bars   10"), std::string::npos);
        }
        if (l.kind == core::RunChanges::Script::Line::Kind::added) {
            ++added;
            EXPECT_NE(l.text.find("max bars   6"), std::string::npos);
        }
    }
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(added, 1);
    // The shown diff keeps two lines on each side of the change and folds the rest.
    const auto pieces = script.pieces(2);
    EXPECT_LT(pieces.size(), script.lines.size());
    EXPECT_EQ(pieces.front().kind, core::RunChanges::Script::Piece::Kind::folded);
    EXPECT_EQ(pieces.back().kind, core::RunChanges::Script::Piece::Kind::folded);
    int64_t shown = 0;
    for (const auto& p : pieces) shown += p.kind == core::RunChanges::Script::Piece::Kind::folded ? p.folded : 1;
    EXPECT_EQ(shown, int64_t(script.lines.size()));

    // The entry level and the stop change the trades: some are matched, some are only in one run.
    const auto& t = c.trades;
    EXPECT_GT(t.both.trades + t.onlyA.trades + t.onlyB.trades, 0);
    EXPECT_GT(t.onlyA.trades + t.onlyB.trades + (t.both.trades - t.both.unchanged), 0);
    for (const auto& row : t.onlyB.rows) {
        EXPECT_FALSE(row.a);
        ASSERT_TRUE(row.b);
        EXPECT_TRUE(row.changed.empty());
    }
    for (const auto& row : t.both.rows) {
        ASSERT_TRUE(row.a && row.b);
        EXPECT_LE(row.entry, row.days(*row.b).last);
    }

    std::vector<std::string> words;
    for (const auto& p : ChangePart::parts(c)) words.push_back(p.words());
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[0], "entry_level 10 \u2192 25");
    EXPECT_EQ(words.back(), "2 script lines");

    // The same pair again (another run was added, say) keeps the answer on screen throughout.
    const int before = announced;
    model_.compare({older_.id(), newer_.id()}, {newer_, older_}, {});
    bool flashed = false;
    spinUntil([&] {
        flashed = flashed || !model_.changes() || model_.changes()->loading();
        return !model_.isComparing();
    });
    EXPECT_TRUE(settled());
    EXPECT_FALSE(flashed);
    EXPECT_EQ(model_.changes()->changes, state.changes);
    EXPECT_EQ(announced, before);

    // One run: no What Changed.
    model_.compare({newer_.id()}, {newer_, older_}, {});
    ASSERT_TRUE(spinUntil([&] { return !model_.isComparing() && !model_.changes(); }));
    ASSERT_TRUE(model_.comparison());
    ASSERT_EQ(model_.comparison()->runs.size(), 1u);
    EXPECT_NE(model_.comparison()->runs[0].header.find("rsi2_pullback"), std::string::npos);
}

TEST_F(ChangesEngine, AFailedRequestKeepsTheComparisonAndSaysWhy) {
    // A copy whose trades the engine can't read: the digest and the curve still read.
    test::ScratchDir dir("changes-broken");
    const fs::path broken = dir / "20240103-090000-rsi2_pullback-0001";
    fs::copy(changedRuns().newer, broken, fs::copy_options::recursive);
    std::ofstream(broken / "trades.csv", std::ios::binary | std::ios::trunc) << "not,a,trades,file\n1,2\n";
    // Stamped as the run's own, so that only the engine's reading of the trades fails.
    test::restampRunFolder(broken);
    const RunEntry bad = changedEntry(broken, 1704272400);
    model_.compare({older_.id(), bad.id()}, {bad, older_}, {});
    ASSERT_TRUE(settled());
    ASSERT_TRUE(model_.comparison());
    EXPECT_FALSE(model_.comparison()->failure);
    EXPECT_EQ(model_.comparison()->runs.size(), 2u);
    const auto& state = *model_.changes();
    EXPECT_FALSE(state.changes);
    ASSERT_TRUE(state.failure);
    EXPECT_FALSE(state.failure->empty());
    EXPECT_EQ(state.second.entry.id(), bad.id());

    // A run that can't be read at all ends the comparison with its reason, and no What Changed.
    const fs::path empty = dir / "20240104-090000-rsi2_pullback-0001";
    fs::create_directories(empty);
    const RunEntry unreadable = changedEntry(empty, 1704358800);
    model_.compare({older_.id(), unreadable.id()}, {unreadable, older_}, {});
    ASSERT_TRUE(spinUntil([&] { return !model_.isComparing(); }));
    ASSERT_TRUE(model_.comparison());
    ASSERT_TRUE(model_.comparison()->failure);
    EXPECT_NE(model_.comparison()->failure->find("manifest.json"), std::string::npos);
    EXPECT_TRUE(model_.comparison()->runs.empty());
    EXPECT_EQ(model_.comparison()->selectedCount, 2u);
    EXPECT_FALSE(model_.changes());
}

TEST(ComparedOrder, OlderFirstUndatedFirstThenByName) {
    auto run = [](std::string name, std::optional<int64_t> seconds) {
        ComparedRun r;
        r.entry.url = fs::path("/p/runs") / name;
        if (seconds) r.entry.created = std::chrono::system_clock::from_time_t(*seconds);
        return r;
    };
    auto names = [](const std::vector<ComparedRun>& runs) {
        std::vector<std::string> out;
        for (const auto& r : runs) out.push_back(r.entry.id());
        return out;
    };
    EXPECT_EQ(names(HistoryModel::byCreation({run("b", 200), run("a", 100)})), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names(HistoryModel::byCreation({run("dated", 1), run("undated", std::nullopt)})),
              (std::vector<std::string>{"undated", "dated"}));
    EXPECT_EQ(names(HistoryModel::byCreation({run("y", std::nullopt), run("x", std::nullopt)})),
              (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(names(HistoryModel::byCreation({run("n2", 60), run("n1", 60)})), (std::vector<std::string>{"n1", "n2"}));
}

namespace {

class ReproAllCheck : public EngineTest {
protected:
    void SetUp() override {
        // The shared runs are made once, in the system's temporary folder: before TMPDIR points
        // into this test's folder, which goes with the test.
        ASSERT_TRUE(changedRuns().made);
        fs::create_directories(scratch_ / "tmp");
        ::setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
        EngineTest::SetUp();
        project_ = scratch_ / "project";
        fs::create_directories(project_ / "runs");
        for (const auto& run : {changedRuns().older, changedRuns().newer})
            fs::copy(run, project_ / "runs" / run.filename(), fs::copy_options::recursive);
        client_ = realClient();
        ASSERT_TRUE(waitFor(client_->open(QString::fromStdString(changedRuns().store.string()))));
    }
    void TearDown() override {
        stop(*client_);
        ::unsetenv("TMPDIR");
    }
    int leftovers() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(scratch_ / "tmp"))
            if (e.path().filename().string().rfind("quillmar-repro-all-", 0) == 0) ++n;
        return n;
    }

    test::ScratchDir scratch_{"repro-all"};
    fs::path project_;
    std::unique_ptr<EngineClient> client_;
};

}  // namespace

TEST_F(ReproAllCheck, AnEditedRunIsListedFirstAsDifferent) {
    // One cell of the newer run's trades changed by hand.
    const fs::path trades = project_ / "runs" / changedRuns().newer.filename() / "trades.csv";
    std::string text = changesRead(trades);
    const size_t second = text.find('\n') + 1;
    const size_t comma = text.find(',', second);
    ASSERT_NE(comma, std::string::npos);
    text.insert(comma, "9");
    std::ofstream(trades, std::ios::binary | std::ios::trunc) << text;

    ReproAllModel model(project_);
    EXPECT_TRUE(model.running());
    EXPECT_FALSE(model.canCancel());
    int steps = 0;
    QObject::connect(&model, &ReproAllModel::changed, [&] { ++steps; });
    model.check(*client_);
    EXPECT_TRUE(model.canCancel());
    ASSERT_TRUE(spinUntil([&] { return !model.running(); }, 180000));
    ASSERT_TRUE(model.result()) << model.problem().value_or("");
    EXPECT_EQ(leftovers(), 0);
    EXPECT_GT(steps, 1);
    const auto& r = *model.result();
    EXPECT_EQ(r.counts.different, 1);
    EXPECT_EQ(r.counts.identical, 1);
    EXPECT_EQ(ReproAllModel::title(r.counts), "1 run doesn\u2019t reproduce");
    const auto ordered = ReproAllModel::ordered(r.folders);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].name(), changedRuns().newer.filename().string());
    EXPECT_EQ(ordered[0].verdict, core::ReproAllVerdict::different);
    ASSERT_TRUE(ordered[0].first);
    EXPECT_EQ(ordered[0].first->file, "trades.csv");
    EXPECT_EQ(ordered[1].verdict, core::ReproAllVerdict::identical);

    // It checks once.
    model.check(*client_);
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(client_->isIdle());
}

TEST_F(ReproAllCheck, StoppedWhileQueuedListsNothing) {
    QFuture<int64_t> sleeping = client_->debugSleep(1500);
    ASSERT_TRUE(spinUntil([&] { return client_->currentJob().has_value(); }, 5000));
    ReproAllModel model(project_);
    model.cancel();  // not sent yet: nothing to stop
    model.check(*client_);
    model.cancel();
    ASSERT_TRUE(spinUntil([&] { return !model.running(); }, 60000));
    EXPECT_TRUE(model.cancelled());
    EXPECT_FALSE(model.result());
    EXPECT_FALSE(model.problem());
    EXPECT_EQ(leftovers(), 0);
    waitFor(sleeping);
}

TEST(ReproAllWords, HeadlineOrderAndStatus) {
    using V = core::ReproAllVerdict;
    auto counts = [](int64_t d, int64_t u, int64_t i, int64_t p) {
        core::ReproAllResult::Counts c;
        c.different = d;
        c.unchecked = u;
        c.identical = i;
        c.provenance = p;
        return c;
    };
    EXPECT_EQ(ReproAllModel::title(counts(0, 0, 3, 0)), "Every run reproduces");
    EXPECT_EQ(ReproAllModel::title(counts(0, 2, 0, 0)), "No run could be checked");
    EXPECT_EQ(ReproAllModel::title(counts(0, 1, 4, 0)), "Every run checked reproduces");
    EXPECT_EQ(ReproAllModel::title(counts(0, 1, 0, 1)), "Every run checked reproduces");
    EXPECT_EQ(ReproAllModel::title(counts(1, 0, 0, 0)), "1 run doesn\u2019t reproduce");
    EXPECT_EQ(ReproAllModel::title(counts(3, 0, 0, 0)), "3 runs don\u2019t reproduce");

    auto folder = [](std::string name, V v) {
        core::ReproAllFolder f;
        f.folder = "runs/" + name;
        f.verdict = v;
        return f;
    };
    const auto ordered = ReproAllModel::ordered({folder("i", V::identical), folder("d1", V::different),
                                                 folder("p", V::provenance), folder("u", V::unchecked),
                                                 folder("d2", V::different)});
    std::vector<std::string> names;
    for (const auto& f : ordered) names.push_back(f.name());
    EXPECT_EQ(names, (std::vector<std::string>{"d1", "d2", "u", "p", "i"}));

    auto d = folder("d", V::different);
    EXPECT_EQ(ReproAllModel::status(d), "Different");
    EXPECT_EQ(ReproAllModel::verdictWords(d), "Different");
    d.differing = 1;
    EXPECT_EQ(ReproAllModel::status(d), "Different");
    d.differing = 4;
    EXPECT_EQ(ReproAllModel::status(d), "Different, 4 files");
    EXPECT_EQ(ReproAllModel::verdictWords(d), "Different, in 4 files");
    auto u = folder("u", V::unchecked);
    EXPECT_EQ(ReproAllModel::status(u), "Can\u2019t check");
    EXPECT_EQ(ReproAllModel::verdictWords(u), "Can\u2019t check: it couldn\u2019t be rerun");
    u.reason = "made on other data";
    EXPECT_EQ(ReproAllModel::status(u), "Other data");
    EXPECT_EQ(ReproAllModel::verdictWords(u), "Can\u2019t check: made on other data");
    u.reason = "made on Other Data";  // the match is case-sensitive
    EXPECT_EQ(ReproAllModel::status(u), "Can\u2019t check");
    auto p = folder("p", V::provenance);
    EXPECT_EQ(ReproAllModel::status(p), "Same results \u00b7 engine ?");
    p.engine = "0.9.1";
    EXPECT_EQ(ReproAllModel::verdictWords(p), "Provenance only: the same results, made by engine 0.9.1");
    EXPECT_EQ(ReproAllModel::status(folder("i", V::identical)), "Identical");
}
