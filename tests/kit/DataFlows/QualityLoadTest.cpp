// Loading an entry's data-quality report through the real engine, and only the newest load
// writing its outcome.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../Engine/EngineTestSupport.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/QualityGroups.h"
#include "kit/Model/QualityLoad.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

class QualityLoading : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        client_ = realClient();
        auto made = library().createSynthetic("Sample", core::SynthPreset::sample, *client_);
        ASSERT_TRUE(waitFor(made));
        entry_ = made.result();
    }
    void TearDown() override { stop(*client_); }
    // Builds a new library object on each call. They all point at the same home folder, so an
    // entry created through one is found through the next.
    DataLibrary library() const { return DataLibrary::inHome(fs::path(home_.path().toStdString())); }

    std::unique_ptr<EngineClient> client_;
    DataEntry entry_;
};

TEST_F(QualityLoading, LoadsTheReportOfTheEntrysStore) {
    QualityLoad load(*client_);
    auto done = load.load(library().store(entry_), entry_.fingerprint);
    // The flag must be set as soon as load returns, before the test waits for the engine.
    EXPECT_TRUE(load.loading());
    ASSERT_TRUE(waitFor(done));
    ASSERT_TRUE(load.quality()) << load.failure().value_or("");
    EXPECT_EQ(load.failure(), std::nullopt);
    // The sample data plants findings; every counted code becomes a group.
    EXPECT_GT(load.quality()->total, 0);
    EXPECT_EQ(QualityGroups::of(*load.quality()).size(), load.quality()->byCode.size());
}

TEST_F(QualityLoading, AStoreThatWontOpenEndsInASentence) {
    QualityLoad load(*client_);
    // No entry of this name was made, so opening the store fails. The failure is read from the
    // load object, as a sentence, and loading must have ended as well.
    ASSERT_TRUE(waitFor(load.load(library().store("Gone"), "0000")));
    EXPECT_EQ(load.quality(), std::nullopt);
    ASSERT_TRUE(load.failure());
    EXPECT_TRUE(load.failure()->ends_with("."));
    EXPECT_FALSE(load.loading());
}

TEST_F(QualityLoading, OnlyTheNewestLoadWrites) {
    QualityLoad load(*client_);
    std::vector<bool> failuresSeen;
    // Notes at every change signal whether a failure was showing, so even one that appears briefly
    // and is then replaced by the newer outcome is caught.
    QObject::connect(&load, &QualityLoad::changed, [&] { failuresSeen.push_back(load.failure().has_value()); });
    // The older load would fail; it is overtaken before it ends and must never show.
    auto older = load.load(library().store("Gone"), "0000");
    auto newer = load.load(library().store(entry_), entry_.fingerprint);
    // The overtaken load's future must finish as well. Waiting for both gives a late write by the
    // older load the chance to show up before the checks.
    ASSERT_TRUE(waitFor(older));
    ASSERT_TRUE(waitFor(newer));
    ASSERT_TRUE(load.quality());
    for (bool failed : failuresSeen) EXPECT_FALSE(failed);

    // The first letter is raised and a full stop added only where one is missing; empty text stays
    // empty instead of turning into a lone full stop.
    EXPECT_EQ(QualityLoad::sentence("store is gone"), "Store is gone.");
    EXPECT_EQ(QualityLoad::sentence("Done."), "Done.");
    EXPECT_EQ(QualityLoad::sentence(""), "");
}

}  // namespace
