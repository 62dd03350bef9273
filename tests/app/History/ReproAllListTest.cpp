// The list of the check that every run reproduces, laid out as the sheet shows it: every row in
// view at its full height while the rows fit, whatever their verdict's words take.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/History/ReproAllSheet.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// The engine is filled in for the provenance verdict alone, and with 0.9.1 where the test's result
// carries 0.9.2, so that row names an engine other than the run's own. Every other row leaves the
// field at its default.
core::ReproAllFolder checked(const std::string& name, core::ReproAllVerdict verdict, std::optional<std::string> reason = {}) {
    core::ReproAllFolder f;
    f.folder = "runs/" + name;
    f.verdict = verdict;
    f.reason = std::move(reason);
    if (verdict == core::ReproAllVerdict::provenance) f.engine = "0.9.1";
    return f;
}

}  // namespace

TEST(ReproAllList, EveryRowShowsAtItsFullHeightWhileTheRowsFit) {
    // Declared first so that it is destroyed last, after the client and the model that are given
    // paths inside it.
    test::ScratchDir dir("repro-all-list");
    kit::Project::create(dir / "P", kit::ProjectFile{});
    kit::EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((dir / "engine.log").string()));
    kit::ProjectModel model(kit::Project::load(dir / "P"), kit::DataLibrary::inHome(dir / "home"), client);

    using V = core::ReproAllVerdict;
    const std::string longReason =
        "it was made from a signals folder that is no longer there, so there is nothing to run it from again";
    for (int rows : {1, 3, 6}) {
        SCOPED_TRACE(rows);
        core::ReproAllResult result;
        result.engine = "0.9.2";
        result.total = std::to_string(rows) + " runs";
        const std::vector<core::ReproAllFolder> all{checked("a", V::unchecked, longReason), checked("b", V::identical),
                                                    checked("c", V::provenance), checked("d", V::unchecked, "other data"),
                                                    checked("e", V::identical), checked("f", V::unchecked, longReason)};
        // Takes the first rows entries, so no count may exceed the six in the list. One row is the
        // long reason alone, three end on the provenance row, six end on the long reason again.
        result.folders.assign(all.begin(), all.begin() + rows);
        QWidget sheet;
        sheet.resize(552, 700);
        auto* column = new QVBoxLayout(&sheet);
        auto* list = new app::ReproAllList(result, model.contents(), {}, &sheet);
        column->addWidget(list);
        // The stretch takes the sheet's spare height; without it the list could be given that
        // height itself, and the check for blank below the rows would measure the sheet.
        column->addStretch(1);
        sheet.show();
        // Showing and laying out post further events, so several rounds run before anything is
        // measured.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        auto* scroll = list->findChild<QScrollArea*>("reproAllRows");
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(list->rowNames().size(), rows);
        // Wrapped text grows taller as it gets narrower, so the height needed is asked for at the
        // viewport's actual width.
        const int needed = scroll->widget()->layout()->totalHeightForWidth(scroll->viewport()->width());
        EXPECT_GE(scroll->viewport()->height(), needed);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the list scrolls though its rows fit";
        // The last row lies wholly inside the view.
        QWidget* last = scroll->widget()->findChildren<QWidget*>("folderVerdictRow").last();
        EXPECT_LE(last->geometry().bottom(), scroll->viewport()->height());
        // QRect's bottom is top plus height minus one: a row at 60, 20 high, has bottom 79 and
        // needs 80 pixels. A view of up to 40 passes however short its rows.
        EXPECT_LE(scroll->viewport()->height(), std::max(40, last->geometry().bottom() + 1)) << "blank left below the rows";
    }
}
