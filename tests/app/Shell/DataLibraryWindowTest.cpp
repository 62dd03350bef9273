// The data library window as a new user meets it, against the real engine: the empty library,
// generating the sample data with its busy line, the sample's facts and quality findings, an
// import with skipped rows, and a drop refused while a flow runs.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "ShellFixture.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Shell/DataLibraryWindow.h"
#include "kit/Model/DataLibraryModel.h"

using namespace qm;
using namespace qm::app;

namespace {

class LibraryWindow : public test::ShellTest {
protected:
    std::filesystem::path fixture(const char* name) const {
        return std::filesystem::path(QM_FIXTURES_DIR) / "data" / name;
    }
    void saveShot(QWidget* w, const QString& name) {
        // Pictures to look at, beside the build's engine.
        const auto folder = std::filesystem::path(QM_QLM_PATH).parent_path().parent_path() / "shots-test";
        std::filesystem::create_directories(folder);
        w->resize(1280, 800);
        ASSERT_TRUE(w->grab().save(QString::fromStdString((folder / (name.toStdString() + ".png")).string())));
    }
};

TEST_F(LibraryWindow, GeneratingTheSampleShowsItsFactsAndFindings) {
    auto* window = app->showDataLibrary();
    EXPECT_EQ(window->emptyState()->isVisibleTo(window), true);
    EXPECT_TRUE(window->emptyState()->text().contains("No Data Yet"));
    EXPECT_FALSE(window->deleteButton()->isEnabled());

    window->sampleButton()->click();
    auto& model = app->model().dataLibraryModel();
    EXPECT_EQ(window->busyLabel()->text(), QString::fromUtf8("Generating \u201CSample\u201D: about 500 securities over ten years\u2026"));
    EXPECT_FALSE(window->sampleButton()->isEnabled());
    EXPECT_FALSE(window->importButton()->isEnabled());
    // A drop while the sample is made is refused with its folder's name.
    window->offer(fixture("import-good"));
    EXPECT_EQ(window->failure(),
              QString::fromUtf8("Finish the import under way first, then drop \u201Cimport-good\u201D again."));
    window->setFailure({});

    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 60000));
    EXPECT_EQ(model.failure(), std::nullopt);
    ASSERT_EQ(window->entries()->count(), 1);
    EXPECT_TRUE(window->entries()->item(0)->text().startsWith("Sample"));
    EXPECT_EQ(window->entries()->currentRow(), 0);
    EXPECT_FALSE(window->emptyState()->isVisibleTo(window));
    EXPECT_TRUE(window->deleteButton()->isEnabled());

    auto* detail = window->detail();
    ASSERT_TRUE(test::spinUntil([&] { return !detail->quality().loading(); }, 30000));
    ASSERT_TRUE(detail->quality().quality()) << detail->quality().failure().value_or("");
    // The planted findings, one group per code.
    EXPECT_EQ(detail->findings()->topLevelItemCount(), int(detail->quality().quality()->byCode.size()));
    EXPECT_GT(detail->findings()->topLevelItemCount(), 0);
    saveShot(window, "data-library-sample");
}

TEST_F(LibraryWindow, AnImportWithSkippedRowsBecomesAnEntryWithItsReport) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    window->offer(fixture("import-bad"));
    EXPECT_EQ(window->busyLabel()->text(), QString::fromUtf8("Importing \u201Cimport-bad\u201D\u2026"));
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 30000));
    ASSERT_EQ(window->entries()->count(), 1);
    ASSERT_TRUE(model.outcome());
    EXPECT_FALSE(model.outcome()->failed);
    EXPECT_FALSE(model.outcome()->report->issues.empty());
}

TEST_F(LibraryWindow, TheEmptyLibraryIsPictured) {
    auto* window = app->showDataLibrary();
    saveShot(window, "data-library-empty");
    EXPECT_TRUE(window->emptyState()->isVisibleTo(window));
}

}  // namespace
