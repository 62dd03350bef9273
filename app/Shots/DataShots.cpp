// The data library window with the sample entry, and the import report of a folder with broken
// rows, made by the engine.
#include <QElapsedTimer>
#include <algorithm>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>

#include "app/App/QuillmarApp.h"
#include "app/Data/DataBehindBar.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/ConvertSheet.h"
#include "app/Data/ImportReportSheet.h"
#include "app/Data/UpdateSheet.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectData.h"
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
            if (opened.isValid() && opened.resultCount() > 0) model_->projectData().setOpenData(opened.result());
            model_->projectData().setDataEntry(entry);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        bar_ = new DataBehindBar(model_->projectData(), model_->lockbox(), model_->contents(), library,
                                 [](const QString&) {}, this);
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

// Per-symbol files whose dates read as either month/day or day/month.
std::filesystem::path ambiguousFolder(const std::filesystem::path& home) {
    const auto folder = home / "Shot Data" / "Ambiguous Dates";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "XYZ.csv") << "Date,Open,High,Low,Close,Volume\n"
                                         "01/02/2024,10,11,9,10.5,1000\n"
                                         "02/03/2024,10.5,11,10,10.75,1200\n"
                                         "03/04/2024,10.75,11.5,10.5,11,900\n";
    return folder;
}

// Two E-mini contracts with their root and last trading days.
std::filesystem::path futuresFolder(const std::filesystem::path& home) {
    const auto folder = home / "Shot Data" / "Futures";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "roots.csv") << "root,name,point_value,tick,roll_days\nES,E-mini S&P 500,50,0.25,2\n";
    std::ofstream(folder / "contracts.csv") << "contract,root,last_trade_date\nESH2024,ES,2024-03-15\nESM2024,ES,2024-06-21\n";
    std::ofstream(folder / "ESH2024.csv") << "Date,Open,High,Low,Close,Volume\n"
                                             "2024-03-04,5000.00,5010.00,4990.00,5002.00,100000\n"
                                             "2024-03-05,5002.00,5012.00,4992.00,5004.00,100000\n";
    std::ofstream(folder / "ESM2024.csv") << "Date,Open,High,Low,Close,Volume\n"
                                             "2024-03-06,5050.00,5060.00,5040.00,5053.00,90000\n"
                                             "2024-03-07,5053.00,5063.00,5043.00,5056.00,90000\n";
    return folder;
}

// A sheet the library window put up, handed out with the window kept until the sheet is gone; the
// library model's pending conversion or staged update goes with them.
QWidget* librarySheet(ShotContext& c, DataLibraryWindow* window, QWidget* sheet) {
    auto& model = c.app.model().dataLibraryModel();
    if (!sheet) {
        model.setConversion(std::nullopt);
        if (model.pendingUpdate()) model.cancelUpdate();
        delete window;
        return nullptr;
    }
    sheet->setParent(nullptr, sheet->windowFlags());
    // Once the sheet has gone entirely: its own connections to the model end with it.
    QObject::connect(sheet, &QObject::destroyed, window, [window, &model] {
        QTimer::singleShot(0, &model, [window, &model] {
            delete window;
            model.setConversion(std::nullopt);
            if (model.pendingUpdate()) model.cancelUpdate();
        });
    });
    return sheet;
}

// The update sheet of an imported folder updated from itself: as it was, or with a newer day added
// and its history revised (a corrected close and a dividend the source now records), which the
// engine finds and says change by change.
QWidget* updateShot(ShotContext& c, bool changed) {
    auto& model = c.app.model().dataLibraryModel();
    const auto folder = c.home / "Shot Data" / (changed ? "Update Changed" : "Update Same");
    auto entryOf = [&]() -> std::optional<kit::DataEntry> {
        for (const auto& e : model.entries())
            if (e.source.folder() == folder) return e;
        return std::nullopt;
    };
    // Made once for both pictures: the update is cancelled after each, so the entry stays as imported.
    if (!entryOf()) {
        alphaFolder(c.home, changed ? "Update Changed" : "Update Same",
                    "10,2024-01-02,100,101.5,99.25,100.25,100000\n"
                    "10,2024-01-03,100.25,102,100,101.75,120000\n"
                    "10,2024-01-04,101.75,104,101,103.5,110000\n");
        std::ofstream(folder / "actions.csv") << "ticker,date,kind,num,den,amount,cash\n";
        auto flow = model.importFolder(folder);
        ShotRegistry::waitFor([flow] { return flow.isFinished(); });
        model.setOutcome(std::nullopt);
        if (changed) {
            alphaFolder(c.home, "Update Changed",
                        "10,2024-01-02,100,101.5,99.25,100.25,100000\n"
                        "10,2024-01-03,100.25,102,100,101.5,120000\n"
                        "10,2024-01-04,101.5,104,101,103.5,110000\n"
                        "10,2024-01-05,103.5,104.5,101,101.25,95000\n");
            std::ofstream(folder / "actions.csv") << "ticker,date,kind,num,den,amount,cash\nAAA,2024-01-04,DIVIDEND,,,0.25,\n";
        }
    }
    const auto entry = entryOf();
    if (!entry) return nullptr;
    auto* window = new DataLibraryWindow(c.app);
    auto staged = model.beginUpdate(*entry, std::nullopt, std::nullopt);
    ShotRegistry::waitFor([staged, window] { return staged.isFinished() && window->updateSheet(); });
    return librarySheet(c, window, window->updateSheet());
}

}  // namespace

// The library window on the sample data, its quality check finished.
QWidget* finishedLibraryWindow(ShotContext& c) {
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
}

// "No Data Yet": the window of an application whose home holds no data yet. It has a home of its
// own, as a new user's first start does; the window owns that application.
QWidget* emptyLibraryWindow(ShotContext& c) {
    const auto home = c.home / "Empty Home";
    std::filesystem::create_directories(home);
    auto* settings = new QSettings(QString::fromStdString((home / "settings.ini").string()), QSettings::IniFormat);
    auto* empty = new QuillmarApp({{{"QUILLMAR_HOME", home.string()}}, c.app.model().helper(), c.app.model().examples()},
                                  *settings);
    settings->setParent(empty);
    empty->setQuitAction([] {});
    auto* window = new DataLibraryWindow(*empty);
    empty->setParent(window);
    return window;
}

void registerDataShots(ShotRegistry& r) {
    r.add("data", "library", finishedLibraryWindow);
    r.add("data", "library-empty", emptyLibraryWindow);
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
        // Pictured at the size the sheet takes (taller with an issue chosen), as the window shows it,
        // rather than the size its content would ask for.
        sheet->setFixedSize(sheet->size());
        return sheet;
    });
    r.add("data", "data-behind", [](ShotContext& c) -> QWidget* { return new DataBehindShot(c); });
    // Sheets made after the pictures above, whose entries they would add to the library.
    r.add("data", "convert-date-order", [](ShotContext& c) -> QWidget* {
        auto& model = c.app.model().dataLibraryModel();
        auto* window = new DataLibraryWindow(c.app);
        model.beginConversion(ambiguousFolder(c.home), false);
        auto* sheet = window->convertSheet();
        // Converting finds dates that read both ways and asks for their order.
        if (sheet && sheet->convertButton()->isEnabled()) {
            sheet->convertButton()->click();
            ShotRegistry::waitFor([&model] { return !model.busy(); });
        }
        return librarySheet(c, window, window->convertSheet());
    });
    r.add("data", "convert-futures", [](ShotContext& c) -> QWidget* {
        auto* window = new DataLibraryWindow(c.app);
        c.app.model().dataLibraryModel().beginConversion(futuresFolder(c.home), true);
        return librarySheet(c, window, window->convertSheet());
    });
    r.add("data", "update-changed", [](ShotContext& c) { return updateShot(c, true); });
    r.add("data", "update-up-to-date", [](ShotContext& c) { return updateShot(c, false); });
}

}  // namespace qm::app
