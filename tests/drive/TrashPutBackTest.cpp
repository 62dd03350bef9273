// A script with tries moved to the Trash from its navigator row and put back with Ctrl+Z, by hand:
// the file and its runs come back, and its luck figure still counts every try it made.
#include <QUndoStack>

#include "app/App/QuillmarApp.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Engine/EngineClient.h"

namespace qm::drive {
namespace {

enum class Trashing { rowMenu, deleteKey };

class TrashPutBack : public DriveTest, public ::testing::WithParamInterface<Trashing> {
protected:
};

TEST_P(TrashPutBack, CtrlZPutsTheScriptBackWithEveryTry) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const std::string script = "rsi2_pullback.qlm";

    // Two settings run: two tries.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.selectedScript() && m.selectedScript()->relativePath == script; }, 10000));
    ASSERT_TRUE(runWithCtrlR()) << "Ctrl+R made no run";
    m.params().setParam("entry_level", 15, *m.selectedScript());
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(runWithCtrlR()) << "Ctrl+R made no second run";
    const size_t runs = m.runs().size();
    int64_t tries = -1;
    ASSERT_TRUE(waitUntil([&] { return (tries = triesCounted(script)) >= 2; }, 60000)) << "tries counted: " << tries;

    // Move to Trash… from the script's row menu, or Delete on its row, confirmed in the question.
    answer = 0;  // Move to Trash
    QAccessibleInterface* row = nullptr;
    for (auto* r : findAll(QAccessible::TreeItem, window))
        if (r->text(QAccessible::Name) == QStringLiteral("rsi2_pullback")) row = r;
    ASSERT_NE(row, nullptr);
    if (GetParam() == Trashing::rowMenu) {
        bool chose = false;
        whenPopupShows([&](QWidget* menu) { chose = click(QStringLiteral("Move to Trash\u2026"), QAccessible::MenuItem, menu); });
        rightClickAt(row->rect().center());
        ASSERT_TRUE(waitUntil([&] { return chose; }, 10000));
    } else {
        ASSERT_TRUE(click(row));
        settle(200);
        press("Delete");
    }
    ASSERT_TRUE(waitUntil([&] { return !listed(script); }, 30000)) << "the script stayed";
    ASSERT_FALSE(asked.empty()) << "nothing was asked";
    EXPECT_EQ(asked.back().message, QStringLiteral("Move \u201crsi2_pullback\u201d to the Trash?"));
    EXPECT_FALSE(std::filesystem::exists(m.folder() / script));

    // Ctrl+Z, wherever the trash left the focus, puts it back.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000));
    press("Ctrl+Z");
    ASSERT_TRUE(waitUntil([&] { return listed(script); }, 30000))
        << "Ctrl+Z didn't put the script back; undo stack: "
        << app::QuillmarApp::undoStackOf(window)->undoText().toStdString();
    EXPECT_TRUE(std::filesystem::exists(m.folder() / script));
    EXPECT_EQ(m.runs().size(), runs);

    // Every try still counts: the log retires nothing and the run's luck figure says so.
    EXPECT_EQ(triesCounted(script), tries);
    EXPECT_EQ(core::readFile(m.folder() / "tries.jsonl").find("retire"), std::string::npos);
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    const QString strip = QStringLiteral("Tried %1 ways").arg(tries);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (auto* b : findAll(QAccessible::Button, window))
                if (b->text(QAccessible::Name).startsWith(strip)) return true;
            return false;
        },
        60000))
        << "the run's luck figure doesn't read \u201c" << strip.toStdString() << "\u201d";
}

INSTANTIATE_TEST_SUITE_P(Ways, TrashPutBack, ::testing::Values(Trashing::rowMenu, Trashing::deleteKey),
                         [](const auto& info) { return info.param == Trashing::rowMenu ? "RowMenu" : "DeleteKey"; });

}  // namespace
}  // namespace qm::drive
