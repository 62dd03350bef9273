// The data library window with the sample entry, and the import report of a folder with broken
// rows, made by the engine.
#include <QElapsedTimer>
#include <algorithm>
#include <QTableWidget>
#include <QVBoxLayout>
#include <fstream>

#include "app/App/QuillmarApp.h"
#include "app/Data/DataBehindBar.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/ImportReportSheet.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

// A folder in the import format holding one stock, Alpha Inc. (AAA), with the given bar rows.
std::filesystem::path alphaFolder(const std::filesystem::path& home, const char* name, const char* bars) {
    const auto folder = home / "Shot Data" / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "securities.csv") << "id,name,kind,exchange,currency\n10,Alpha Inc.,STOCK,NYSE,USD\n";
    std::ofstream(folder / "tickers.csv") << "id,ticker,from,to\n10,AAA,2024-01-02,\n";
    std::ofstream(folder / "bars.csv") << "id,date,open,high,low,close,volume\n" << bars;
    return folder;
}

// A few rows the engine skips.
std::filesystem::path brokenFolder(const std::filesystem::path& home) {
    return alphaFolder(home, "Broken Prices",
                       "10,2024-01-02,100,101.5,99.25,100.25,100000\n"
                       "10,2024-02-30,101,103,100.5,102.75,120000\n"
                       "10,2024-01-04,102.75,100,104,103.5,110000\n"
                       "10,2024-01-05,103.5,104.5,101,101.25,-5\n"
                       "10,2024-01-08,101.25,102,100,101.5,90000\n");
}

// Daily prices that end in early 2024, so they lie behind any day the picture is made.
std::filesystem::path oldPricesFolder(const std::filesystem::path& home) {
    const auto folder = alphaFolder(home, "Daily Prices",
                                    "10,2024-01-02,100,101.5,99.25,100.25,100000\n"
                                    "10,2024-01-03,100.25,102,100,101.75,120000\n"
                                    "10,2024-01-04,101.75,104,101,103.5,110000\n"
                                    "10,2024-01-05,103.5,104.5,101,101.25,95000\n"
                                    "10,2024-01-08,101.25,102,100,101.5,90000\n");
    std::ofstream(folder / "actions.csv") << "ticker,date,kind,num,den,amount,cash\n";
    return folder;
}

// The warning as a view over the project's latest data shows it: the project's own engine holds
// an imported entry whose last day lies behind today.
class DataBehindShot : public QWidget {
public:
    explicit DataBehindShot(ShotContext& c) {
        auto& library = c.app.model().dataLibraryModel();
        auto flow = library.importFolder(oldPricesFolder(c.home));
        ShotRegistry::waitFor([flow] { return flow.isFinished(); });
        library.setOutcome(std::nullopt);
        std::optional<kit::DataEntry> entry;
        for (const auto& e : library.entries())
            if (e.source.folder() == oldPricesFolder(c.home)) entry = e;
        engine_ = c.app.model().makeEngine(c.project);
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(c.project), c.app.model().library(), *engine_);
        if (entry) {
            auto opened = engine_->open(QString::fromStdString(c.app.model().library().store(*entry).string()));
            ShotRegistry::waitFor([opened] { return opened.isFinished(); });
            if (opened.isValid() && opened.resultCount() > 0) model_->setOpenData(opened.result());
            model_->setDataEntry(entry);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        bar_ = new DataBehindBar(*model_, library, [](const QString&) {}, this);
        layout->addWidget(bar_);
        const int high = layout->hasHeightForWidth() ? layout->totalHeightForWidth(960) : bar_->sizeHint().height();
        setFixedSize(960, std::max(high, 1));
    }
    ~DataBehindShot() override {
        delete bar_;
        model_.reset();
        auto done = engine_->shutdown();
        ShotRegistry::waitFor([done] { return done.isFinished(); }, 5000);
    }

private:
    std::unique_ptr<kit::EngineClient> engine_;
    std::unique_ptr<kit::ProjectModel> model_;
    DataBehindBar* bar_ = nullptr;
};

}  // namespace

void registerDataShots(ShotRegistry& r) {
    r.add("data", "library", [](ShotContext& c) -> QWidget* {
        auto* window = new DataLibraryWindow(c.app);
        auto& model = c.app.model().dataLibraryModel();
        for (const auto& e : model.entries())
            if (e.name.starts_with("Sample")) model.setSelection(e.name);
        // The picture shows the finished quality check: the engine may still be busy with what an
        // earlier picture asked, and showing the window reads the library again.
        auto checked = [window] { return !window->detail()->quality().loading(); };
        ShotRegistry::waitFor(checked, 180000);
        // Laid out once on its own, so that the facts built before the first show are placed.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(ShotRegistry::width, ShotRegistry::height);
        window->show();
        QElapsedTimer settle;
        settle.start();
        ShotRegistry::waitFor([&settle] { return settle.elapsed() > 200; });
        ShotRegistry::waitFor(checked, 180000);
        window->hide();
        return window;
    });
    r.add("data", "import-report", [](ShotContext& c) -> QWidget* {
        auto& model = c.app.model().dataLibraryModel();
        const auto folder = brokenFolder(c.home);
        auto flow = model.importFolder(folder);
        ShotRegistry::waitFor([flow] { return flow.isFinished(); });
        if (!model.outcome()) return nullptr;
        auto* sheet = new ImportReportSheet(*model.outcome(), nullptr);
        model.setOutcome(std::nullopt);
        if (sheet->table() && sheet->table()->rowCount() > 1) {
            sheet->table()->selectRow(1);
            ShotRegistry::waitFor([sheet] { return !sheet->excerpt()->text().isEmpty(); });
        }
        return sheet;
    });
    r.add("data", "data-behind", [](ShotContext& c) -> QWidget* { return new DataBehindShot(c); });
}

}  // namespace qm::app
