// A script whose search is under way, renamed and moved to the Trash from its navigator row's menu
// as a person would: each is refused in a box that shows its whole sentence (a long one wraps
// inside the box instead of running past its edge); the search goes on, the script keeps its name
// and place, and Ctrl+. stops the search, leaving no study behind.
#include <QLabel>
#include <QMessageBox>

#include "app/App/QuillmarApp.h"
#include "drive/WideSearch.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class JobUnderWay : public WideSearchTest {
protected:
    // The refusal box on the screen, once it has the keyboard.
    static QMessageBox* refusal() {
        QMessageBox* box = nullptr;
        waitUntil(
            [&] {
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed() &&
                       box->isActiveWindow() && box->objectName() == QStringLiteral("scriptErrorAlert");
            },
            15000);
        return box && box->objectName() == QStringLiteral("scriptErrorAlert") ? box : nullptr;
    }

    // Whether the box's words show whole: wrapped, the label is as tall as its lines need; on one
    // line, the line fits the label; and the label lies inside the box.
    static std::string wordsCut(QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !label->isVisible()) return "no label shows the words";
        const QRect inside = label->contentsRect();
        const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
        if (!box->rect().contains(inBox))
            return "the label runs past the box: label " + std::to_string(inBox.right()) + ", box " + std::to_string(box->width());
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed)
                return "the wrapped words need " + std::to_string(needed) + " px and have " + std::to_string(label->height());
            return {};
        }
        const int line = label->fontMetrics().horizontalAdvance(label->text());
        if (line > inside.width())
            return "one line of " + std::to_string(line) + " px in a label " + std::to_string(inside.width()) + " px wide";
        return {};
    }
};

TEST_F(JobUnderWay, ARenameAndTheTrashAreRefusedInWholeSentencesAndCtrlPeriodStopsTheSearch) {
    // The sample with one more script whose search outlasts the steps below on any machine:
    // rsi2_pullback with its exit level searched as well, 9,802 trials; stopped at the end.
    ASSERT_TRUE(sampleWithWideScript());
    kit::ProjectModel& m = project();
    const std::string script = WideSearch::script;
    m.setSelection(kit::SidebarItem::script(script));
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
        << "the search can't start";
    WideSearch::searchEveryValue(m, *m.studies().searchSubject());
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000));
    ASSERT_EQ(m.studies().searchPlan()->trialCount(), std::optional<int64_t>(9802));
    const size_t studies = m.searches().size();
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun().has_value()) << "no search started";
    const fs::path studyFolder = m.jobs().activeRun()->folder;
    app::QuillmarApp::askHook() = nullptr;

    // Renamed from its row's menu: refused in words that show whole, closed with Return.
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(chooseFromRow(QStringLiteral("rsi2_wide"), QStringLiteral("Rename\u2026")));
    ASSERT_NE(waitFor(QStringLiteral("Rename \u201crsi2_wide\u201d"), QAccessible::NoRole, nullptr, 10000), nullptr);
    press("Ctrl+a");
    type(QStringLiteral("pullback"));
    press("Return");
    QMessageBox* box = refusal();
    ASSERT_NE(box, nullptr) << "the rename was not refused";
    EXPECT_EQ(box->text(), QStringLiteral("\u201crsi2_wide\u201d can\u2019t be renamed while it runs. Rename it once the "
                                          "job has finished or been stopped."));
    EXPECT_EQ(wordsCut(box), "");
    press("Return");
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000)) << "Return left the box open";
    EXPECT_TRUE(listed(script));
    EXPECT_FALSE(listed("pullback.qlm"));
    EXPECT_TRUE(fs::exists(m.folder() / script));

    // Moved to the Trash from its row's menu: the question answered, then refused in whole words.
    ASSERT_TRUE(activate(window));
    answerWhenAsked(QStringLiteral("Move to Trash"));
    ASSERT_TRUE(chooseFromRow(QStringLiteral("rsi2_wide"), QStringLiteral("Move to Trash\u2026")));
    box = refusal();
    ASSERT_NE(box, nullptr) << "the Trash was not refused";
    EXPECT_EQ(box->text(), QStringLiteral("\u201crsi2_wide\u201d can\u2019t be moved to the Trash while it runs. Move it to "
                                          "the Trash once the job has finished or been stopped."));
    EXPECT_EQ(wordsCut(box), "");
    press("Return");
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000)) << "Return left the box open";
    EXPECT_TRUE(listed(script));
    EXPECT_TRUE(fs::exists(m.folder() / script));

    // The search went on meanwhile; Ctrl+. stops it and leaves no study.
    ASSERT_TRUE(m.jobs().activeRun().has_value()) << "the search ended before it was stopped";
    EXPECT_EQ(m.jobs().activeRun()->folder, studyFolder);
    ASSERT_TRUE(activate(window));
    press("Ctrl+.");
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun(); }, 60000)) << "Ctrl+. didn't stop the search";
    settle(300);
    EXPECT_FALSE(m.jobs().runFailure().has_value()) << m.jobs().runFailure()->what();
    EXPECT_EQ(m.searches().size(), studies);
    EXPECT_FALSE(fs::exists(studyFolder)) << "the stopped search left its folder";
}

}  // namespace
}  // namespace qm::drive
