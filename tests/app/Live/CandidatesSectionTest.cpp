// The candidates at the last close of a run the real engine made: listed ranked with what became of
// each, loaded again only for data of another fingerprint, and never asked of the engine for a run
// made from a signals folder; a summary of the candidates dropped before the ranking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <fstream>

#include "app/Orders/CandidatesSection.h"
#include "app/Orders/ChoicesCloseView.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/ChoiceWords.h"
#include "kit/Results/ChoicesLoad.h"
#include "RunProjectTest.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

QStringList candidatesTexts(const QWidget& w) {
    QStringList out;
    for (auto* l : w.findChildren<QLabel*>()) out << l->text();
    return out;
}

class CandidatesSectionTest : public test::RunProjectTest {
protected:
    static void SetUpTestSuite() { makeRun("candidates-section"); }
};

}  // namespace

TEST_F(CandidatesSectionTest, ARunsCandidatesAreListedAndLoadedAgainOnlyForOtherData) {
    const fs::path run = dir_->path() / "run";
    ASSERT_TRUE(fs::exists(run / "script.qlm"));
    // The engine simulates the run again on the project's data.
    auto opened = client_->open(QString::fromStdString((dir_->path() / "store").string()));
    ASSERT_TRUE(test::spinFor([&] { return opened.isFinished(); }));
    app::CandidatesSection section(model_->engine(), run, std::string("aaaa"));
    EXPECT_FALSE(section.madeFromSignals());
    EXPECT_EQ(section.loads(), 0);  // nothing is asked before the card is shown
    section.show();
    EXPECT_TRUE(section.loading());
    EXPECT_FALSE(section.findChildren<QProgressBar*>().isEmpty());
    ASSERT_TRUE(test::spinFor([&] { return !section.loading(); }));
    ASSERT_TRUE(section.choices().choices()) << *section.choices().failure();
    const auto& answer = *section.choices().choices();
    ASSERT_FALSE(answer.closes.empty());
    EXPECT_EQ(section.loads(), 1);
    const QStringList texts = candidatesTexts(section);
    EXPECT_TRUE(texts.contains("Candidates at the last close"));
    // Every ranked candidate of the close is in the grid; the others are summed up below it.
    const auto& close = answer.closes.front();
    bool ranked = false;
    for (const auto& c : close.candidates)
        if (c.position) {
            ranked = true;
            EXPECT_TRUE(texts.contains(QString::fromStdString(c.ticker))) << c.ticker;
        }
    EXPECT_EQ(texts.contains("What happened"), ranked) << texts.join(" | ").toStdString();
    const std::string dropped = kit::ChoiceWords::droppedSummary(close);
    if (!dropped.empty()) { EXPECT_TRUE(texts.contains(QString::fromStdString(dropped))); }
    EXPECT_EQ(section.findChildren<app::ChoicesCloseView*>().size(), qsizetype(answer.closes.size()));

    // The same data (it may have grown by a day): no new request.
    section.setData(std::string("aaaa"));
    EXPECT_EQ(section.loads(), 1);
    EXPECT_FALSE(section.loading());
    // Other data: the progress shows again and the engine is asked again.
    section.setData(std::string("bbbb"));
    EXPECT_EQ(section.loads(), 2);
    EXPECT_TRUE(section.loading());
    ASSERT_TRUE(test::spinFor([&] { return !section.loading(); }));
    EXPECT_TRUE(section.choices().choices());
}

TEST_F(CandidatesSectionTest, WithoutDataTheEnginesSentenceShows) {
    // The engine running (it answers a run's orders) but with no data open.
    auto orders = client_->orders(QString::fromStdString((dir_->path() / "run").string()));
    ASSERT_TRUE(test::spinFor([&] { return orders.isFinished(); }));
    app::CandidatesSection section(model_->engine(), dir_->path() / "run", std::nullopt);
    section.show();
    ASSERT_TRUE(test::spinFor([&] { return !section.loading(); }, 20000));
    ASSERT_TRUE(section.choices().failure());
    EXPECT_TRUE(candidatesTexts(section).contains(QString::fromStdString(*section.choices().failure())));
}

TEST_F(CandidatesSectionTest, ARunMadeFromSignalsAsksNothing) {
    // A run folder without its script or portfolio, as a signals run is written.
    const fs::path run = folder_ / "signals-run";
    fs::copy(dir_->path() / "run", run, fs::copy_options::recursive);
    fs::remove(run / "script.qlm");
    app::CandidatesSection section(model_->engine(), run, std::nullopt);
    section.show();
    EXPECT_TRUE(section.madeFromSignals());
    EXPECT_FALSE(section.loading());
    EXPECT_EQ(section.loads(), 0);
    EXPECT_TRUE(section.findChildren<QProgressBar*>().isEmpty());
    EXPECT_TRUE(candidatesTexts(section).contains(QString::fromUtf8(app::CandidatesSection::signalsText)));

    // A portfolio run has no script of its own but is not a signals run.
    std::ofstream(run / "portfolio.json") << "{}";
    app::CandidatesSection portfolio(model_->engine(), run, std::nullopt);
    EXPECT_FALSE(portfolio.madeFromSignals());
}

TEST(ChoicesCloseViewTest, DroppedCandidatesAreSummedUpInTheOrderTheyFirstOccur) {
    core::DayChoices::Close close;
    auto add = [&](core::ChoiceOutcome o, std::optional<int64_t> position) {
        core::DayChoices::Candidate c;
        c.outcome = o;
        c.position = position;
        close.candidates.push_back(c);
    };
    EXPECT_EQ(kit::ChoiceWords::droppedSummary(close), "");
    add(core::ChoiceOutcome::ordered, 1);
    add(core::ChoiceOutcome::noSlot, 2);
    add(core::ChoiceOutcome::noPrice, std::nullopt);
    add(core::ChoiceOutcome::held, std::nullopt);
    add(core::ChoiceOutcome::held, std::nullopt);
    EXPECT_EQ(kit::ChoiceWords::droppedSummary(close),
              "Dropped before ranking: 1 " + std::string(kit::ChoiceWords::words(core::ChoiceOutcome::noPrice)) +
                  " \u00b7 2 " + std::string(kit::ChoiceWords::words(core::ChoiceOutcome::held)));
}
