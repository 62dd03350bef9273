// Checking that a saved run reproduces, through the real engine: a run made by the engine comes
// out identical; after a cell of its "daily.csv" is changed by hand it comes out different with
// that line as the first difference; stopping a check that waits behind another job ends it as
// stopped. No temporary output folder stays behind.
#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/Engine/EngineTestSupport.h"
#include "kit/Support/CSVRowDiff.h"
#include "kit/Support/ReproModel.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

bool reproQlm(const std::string& arguments) {
    const std::string cmd = std::string("'") + QM_QLM_PATH + "' " + arguments + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int leftoverOutputs() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(QDir::tempPath().toStdString()))
        if (e.path().filename().string().rfind("quillmar-repro-", 0) == 0) ++n;
    return n;
}

class ReproCheck : public EngineTest {
protected:
    void SetUp() override {
        // Each check's temporary outputs go to a folder of this test's own, so checks of other
        // tests running beside it never change the count.
        std::filesystem::create_directories(scratch_ / "tmp");
        ::setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
        EngineTest::SetUp();
        store_ = scratch_ / "store";
        run_ = scratch_ / "runs" / "rsi2 pullback é";
        ASSERT_TRUE(reproQlm("synth small '" + store_.string() + "'"));
        ASSERT_TRUE(reproQlm("run '" + std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm' --store '" +
                             store_.string() + "' --out '" + run_.string() + "'"));
        client_ = realClient();
        ASSERT_TRUE(waitFor(client_->open(QString::fromStdString(store_.string()))));
        before_ = leftoverOutputs();
    }
    void TearDown() override {
        stop(*client_);
        ::unsetenv("TMPDIR");
    }

    void checkToTheEnd(ReproModel& model) {
        model.check(*client_);
        ASSERT_TRUE(spinUntil([&] { return !model.running(); }, 120000));
        EXPECT_EQ(leftoverOutputs(), before_);
    }

    test::ScratchDir scratch_{"repro"};
    std::filesystem::path store_, run_;
    std::unique_ptr<EngineClient> client_;
    int before_ = 0;
};

}  // namespace

TEST_F(ReproCheck, AnUntouchedRunIsIdentical) {
    ReproModel model(ReproModel::Kind::run, "rsi2_pullback", std::nullopt, run_);
    EXPECT_TRUE(model.running());
    int ended = 0;
    QObject::connect(&model, &ReproModel::ended, [&] { ++ended; });
    checkToTheEnd(model);
    ASSERT_TRUE(model.result()) << model.problem().value_or("");
    EXPECT_EQ(model.result()->verdict, core::ReproVerdict::identical);
    EXPECT_TRUE(model.result()->reproduced);
    EXPECT_TRUE(model.result()->differing().empty());
    EXPECT_GT(model.result()->files.size(), 3u);
    EXPECT_FALSE(model.problem());
    EXPECT_FALSE(model.cancelled());
    EXPECT_FALSE(model.canCancel());
    EXPECT_EQ(ended, 1);

    // A second check of the same model sends nothing.
    model.check(*client_);
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(client_->isIdle());
}

TEST_F(ReproCheck, AnEditedDailyFileIsDifferentOnThatDay) {
    const auto daily = run_ / "daily.csv";
    std::string text = fileText(daily);
    std::istringstream lines(text);
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    auto cells = CSVRowDiff::fields(second);
    ASSERT_GE(cells.size(), 3u);
    std::string edited = second;
    const size_t comma = edited.find(',');
    edited.replace(comma + 1, cells[1].size(), cells[1] + "1");  // the cash of the second day
    text.replace(text.find(second), second.size(), edited);
    std::ofstream(daily, std::ios::binary | std::ios::trunc) << text;

    ReproModel model(ReproModel::Kind::run, "rsi2_pullback", std::nullopt, run_);
    checkToTheEnd(model);
    ASSERT_TRUE(model.result()) << model.problem().value_or("");
    EXPECT_EQ(model.result()->verdict, core::ReproVerdict::different);
    EXPECT_FALSE(model.result()->reproduced);
    auto differing = model.result()->differing();
    ASSERT_FALSE(differing.empty());
    const auto it = std::find_if(differing.begin(), differing.end(), [](const auto& f) { return f.file == "daily.csv"; });
    ASSERT_NE(it, differing.end());
    ASSERT_TRUE(it->csv);
    EXPECT_EQ(it->csv->rows.folder, it->csv->rows.rerun);
    auto diff = CSVRowDiff::of(header, it->csv->folder, it->csv->rerun);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->keyColumn, "date");
    EXPECT_EQ(diff->key, cells[0]);
    ASSERT_EQ(diff->cells.size(), 1u);
    EXPECT_EQ(diff->cells[0].saved, cells[1] + "1");
    EXPECT_EQ(diff->cells[0].now, cells[1]);
}

TEST_F(ReproCheck, StoppingWhileQueuedEndsStopped) {
    QFuture<int64_t> sleeping = client_->debugSleep(1500);
    ASSERT_TRUE(spinUntil([&] { return client_->currentJob().has_value(); }, 5000));
    ReproModel model(ReproModel::Kind::run, "rsi2_pullback", std::nullopt, run_);
    model.check(*client_);
    EXPECT_TRUE(model.canCancel());
    model.cancel();
    ASSERT_TRUE(spinUntil([&] { return !model.running(); }, 10000));
    EXPECT_TRUE(model.cancelled());
    EXPECT_FALSE(model.result());
    EXPECT_FALSE(model.problem());
    EXPECT_EQ(leftoverOutputs(), before_);
    waitFor(sleeping);
}

TEST_F(ReproCheck, AFolderThatIsNoRunFailsWithTheEnginesSentence) {
    const auto empty = scratch_ / "not a run";
    std::filesystem::create_directories(empty);
    ReproModel model(ReproModel::Kind::search, "nothing", std::nullopt, empty);
    checkToTheEnd(model);
    EXPECT_FALSE(model.result());
    ASSERT_TRUE(model.problem());
    EXPECT_FALSE(model.problem()->empty());
    EXPECT_FALSE(model.cancelled());
}

// The sheet closed while the check runs takes its model with it; the engine's output folder still
// goes once the engine is done with it, and no claim of it is left.
TEST_F(ReproCheck, TheOutputGoesAlsoWhenTheModelWentFirst) {
    auto model = std::make_unique<ReproModel>(ReproModel::Kind::run, "rsi2_pullback", std::nullopt, run_);
    model->check(*client_);
    ASSERT_TRUE(spinUntil([&] { return client_->currentJob() == QStringLiteral("repro"); }, 10000));
    model.reset();
    ASSERT_TRUE(spinUntil([&] { return !client_->currentJob(); }, 120000));
    EXPECT_TRUE(spinUntil([&] { return leftoverOutputs() == before_; }, 5000));
    int marks = 0;
    for (const auto& e : std::filesystem::directory_iterator(QDir::tempPath().toStdString()))
        if (e.path().filename().string().rfind(".quillmar-repro-", 0) == 0) ++marks;
    EXPECT_EQ(marks, 0);
}
