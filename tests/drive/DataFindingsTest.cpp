// The Data Library window in its real window: a data-quality group opened with a click on its
// branch shows its findings whole, each line as tall as its text, and every group's line is as tall
// as its title and explanation wrapped at the list's width, not at the width the list had before
// it was first laid out.
#include <QTreeWidget>

#include "app/Data/DataEntryDetail.h"
#include "app/Shell/DataLibraryWindow.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class DataFindings : public DriveTest {};

TEST_F(DataFindings, AGroupOpenedWithAClickShowsItsFindingsWhole) {
    // Data in the library before its window first shows, as after a restart.
    ASSERT_TRUE(imported(std::filesystem::path(QM_FIXTURES_DIR) / "data" / "import-good"));
    auto* library = app->showDataLibrary();
    ASSERT_TRUE(activate(library));
    app::DataEntryDetail* detail = library->detail();
    QTreeWidget* tree = detail->findings();
    ASSERT_TRUE(waitUntil([&] { return !detail->quality().loading() && tree->isVisible() && tree->topLevelItemCount() > 0; }, 60000))
        << detail->quality().failure().value_or("no findings shown");
    settle(300);
    QTreeWidgetItem* group = tree->topLevelItem(0);
    ASSERT_GT(group->childCount(), 0) << "the fixture's finding is listed";
    const QFontMetrics m(tree->font());
    const QString meaning = group->data(0, Qt::UserRole + 1).toString();
    const int width = tree->columnWidth(0) - tree->indentation() - 8;
    const int needed = m.height() + m.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, meaning).height();
    const QRect title = tree->visualItemRect(group);
    EXPECT_GE(title.height(), needed);
    EXPECT_LE(title.height(), needed + 2 * 4 + 4) << "the group's line is " << title.height() << " px tall for " << needed
                                                  << " px of text";

    // A click on the group's branch opens it.
    const QPoint branch(tree->columnViewportPosition(0) + tree->indentation() / 2, title.center().y());
    clickAt(tree->viewport()->mapToGlobal(branch));
    ASSERT_TRUE(waitUntil([&] { return group->isExpanded(); }, 5000)) << "the click opened nothing";
    settle(300);
    const QRect line = tree->visualItemRect(group->child(0));
    EXPECT_GE(line.height(), m.height()) << "the finding's line is cut to " << line.height() << " px";
    EXPECT_GE(line.top(), 0);
    EXPECT_LE(line.bottom(), tree->viewport()->height() - 1)
        << "the finding's line ends at " << line.bottom() << " in a list " << tree->viewport()->height() << " tall";
}

}  // namespace
}  // namespace qm::drive
