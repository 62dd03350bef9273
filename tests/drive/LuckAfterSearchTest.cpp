// A run's luck figure while its script goes on being tried, by hand: a run made with Ctrl+R, a
// search of its script with Ctrl+Alt+R, then Back to the run. The run's trust strip counts the
// search's settings as the engine counts them now, not the one try it counted when it was made.
#include <set>

#include "drive/DriveFixture.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectStudies.h"

namespace qm::drive {
namespace {

class LuckAfterSearch : public DriveTest {
protected:
    // The trust strip's count of tries as the window shows it ("Tried 43 ways · …", "First try ·
    // …"); empty when it shows none.
    QString triedStrip() {
        for (auto* b : findAll(QAccessible::Button, window)) {
            const QString name = b->text(QAccessible::Name);
            if (name.startsWith(QStringLiteral("Tried ")) || name.startsWith(QStringLiteral("First try"))) return name;
        }
        return {};
    }
    static QString counted(int64_t tries) {
        return tries == 1 ? QStringLiteral("First try") : QStringLiteral("Tried %1 ways").arg(tries);
    }
};

TEST_F(LuckAfterSearch, BackToTheRunCountsTheSearchMadeMeanwhile) {
    ASSERT_TRUE(onScreen(smallProject("Sample")));
    kit::ProjectModel& m = project();
    const std::string script = "rsi2_pullback.qlm";
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.selectedScript() && m.selectedScript()->relativePath == script; }, 10000));
    ASSERT_TRUE(runWithCtrlR()) << "Ctrl+R made no run";
    const std::optional<kit::RunEntry> run = m.selectedRun();
    ASSERT_TRUE(run);
    int64_t before = -1;
    ASSERT_TRUE(waitUntil([&] { return (before = triesCounted(script)) >= 1; }, 60000)) << "tries counted: " << before;
    const QString first = counted(before);
    ASSERT_TRUE(waitUntil([&] { return triedStrip().startsWith(first); }, 60000))
        << "the run's strip reads \u201c" << triedStrip().toStdString() << "\u201d";

    // The script's search, from the Optimize tab by its key.
    ASSERT_TRUE(click(QStringLiteral("Optimize"), QAccessible::PageTab, window)) << "no Optimize tab";
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
        << "the script offers no search";
    std::set<std::string> searches;
    for (const auto& s : m.searches()) searches.insert(s.id());
    press("Ctrl+Alt+R");
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m.jobs().activeRun()) return false;
            for (const auto& s : m.searches())
                if (!searches.count(s.id())) return m.selection() && m.selection()->kind == kit::SidebarItem::Case::search;
            return m.jobs().runFailure().has_value();
        },
        900000))
        << "Ctrl+Alt+R showed no new search";
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    int64_t after = -1;
    ASSERT_TRUE(waitUntil([&] { return (after = triesCounted(script)) > before; }, 60000)) << "tries counted: " << after;

    // Back, from the keyboard, to the run: its strip counts every try there is now.
    press("Alt+Left");
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->url == run->url; }, 10000))
        << "Back didn't lead to the run";
    const QString now = counted(after);
    EXPECT_TRUE(waitUntil([&] { return triedStrip().startsWith(now); }, 60000))
        << "the run's strip reads \u201c" << triedStrip().toStdString() << "\u201d, not \u201c" << now.toStdString() << "\u201d";
}

}  // namespace
}  // namespace qm::drive
