// Renaming a script by hand to the name a trashed script's runs still carry: the window refuses
// with the reason, the file keeps its name and the runs stay with the script that made them.
#include <QMessageBox>

#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class RenameRefusal : public DriveTest {};

TEST_F(RenameRefusal, ANameATrashedScriptsRunsCarryIsRefusedInTheWindow) {
    ASSERT_TRUE(sampleOnScreen());
    keepTrashInScratch();
    kit::ProjectModel& m = project();
    const std::string trashedRun = runThroughModel("ma_trend.qlm");
    const std::string ownRun = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(trashedRun.empty());
    ASSERT_FALSE(ownRun.empty());
    const auto scripts = m.scripts();  // a copy: the Trash changes the list
    for (const auto& s : scripts)
        if (s.relativePath == "ma_trend.qlm") m.scriptActions().trashScript(s);
    ASSERT_FALSE(fs::exists(m.folder() / "ma_trend.qlm"));
    const std::string text = core::readFile(m.folder() / "rsi2_pullback.qlm");

    // The script's row clicked, its menu's Rename…, the new name typed and Return.
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.selectedScript() && m.selectedScript()->relativePath == "rsi2_pullback.qlm"; }, 10000));
    settle(300);
    QAccessibleInterface* row = nullptr;
    for (auto* r : findAll(QAccessible::TreeItem, window))
        if (!row && r->text(QAccessible::Name) == QStringLiteral("rsi2_pullback")) row = r;
    ASSERT_NE(row, nullptr);
    bool chose = false;
    whenPopupShows([&](QWidget* menu) { chose = click(QStringLiteral("Rename\u2026"), QAccessible::MenuItem, menu); });
    rightClickAt(row->rect().center());
    ASSERT_TRUE(waitUntil([&] { return chose; }, 10000)) << "the script's menu offered no Rename\u2026";
    ASSERT_NE(waitFor(QStringLiteral("Rename \u201crsi2_pullback\u201d"), QAccessible::NoRole, nullptr, 10000), nullptr);
    press("Ctrl+a");
    type(QStringLiteral("ma_trend"));
    press("Return");

    // The refusal, in words, closed with Return.
    const QString refusal = QStringLiteral(
        "Runs of an earlier script named \u201cma_trend\u201d are still in this project and would show as this one\u2019s. "
        "Choose another name.");
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
        },
        10000))
        << "the rename was not refused";
    EXPECT_EQ(box->text(), refusal);
    // Return reaches the box once the window manager has given it the keyboard.
    ASSERT_TRUE(waitUntil([&] { return box->isActiveWindow(); }, 10000)) << "the refusal never took the keyboard";
    press("Return");
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));

    // Nothing moved: the file keeps its name and text, each run its script.
    EXPECT_TRUE(fs::exists(m.folder() / "rsi2_pullback.qlm"));
    EXPECT_FALSE(fs::exists(m.folder() / "ma_trend.qlm"));
    EXPECT_EQ(core::readFile(m.folder() / "rsi2_pullback.qlm"), text);
    ASSERT_TRUE(m.runEntry(trashedRun));
    EXPECT_EQ(m.runEntry(trashedRun)->script, "ma_trend");
    ASSERT_TRUE(m.runEntry(ownRun));
    EXPECT_EQ(m.runEntry(ownRun)->script, "rsi2_pullback");
    bool listed = false;
    for (const auto& s : m.scripts()) listed = listed || s.relativePath == "rsi2_pullback.qlm";
    EXPECT_TRUE(listed);

    // The script still shows its own run one click away, and none of the trashed script's.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    EXPECT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->id() == ownRun; }, 10000))
        << "rsi2_pullback does not show its own run";
}

}  // namespace
}  // namespace qm::drive
