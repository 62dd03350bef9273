// The data library window with the sample entry, and the import report of a folder with broken
// rows, made by the engine.
#include <QElapsedTimer>
#include <QTableWidget>
#include <fstream>

#include "app/App/QuillmarApp.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/ImportReportSheet.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Model/DataLibraryModel.h"

namespace qm::app {

namespace {

// A folder in the import format with a few rows the engine skips.
std::filesystem::path brokenFolder(const std::filesystem::path& home) {
    const auto folder = home / "Shot Data" / "Broken Prices";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "securities.csv") << "id,name,kind,exchange,currency\n10,Alpha Inc.,STOCK,NYSE,USD\n";
    std::ofstream(folder / "tickers.csv") << "id,ticker,from,to\n10,AAA,2024-01-02,\n";
    std::ofstream(folder / "bars.csv") << "id,date,open,high,low,close,volume\n"
                                          "10,2024-01-02,100,101.5,99.25,100.25,100000\n"
                                          "10,2024-02-30,101,103,100.5,102.75,120000\n"
                                          "10,2024-01-04,102.75,100,104,103.5,110000\n"
                                          "10,2024-01-05,103.5,104.5,101,101.25,-5\n"
                                          "10,2024-01-08,101.25,102,100,101.5,90000\n";
    return folder;
}

}  // namespace

void registerDataShots(ShotRegistry& r) {
    r.add("data", "library", [](ShotContext& c) -> QWidget* {
        auto* window = new DataLibraryWindow(c.app);
        auto& model = c.app.model().dataLibraryModel();
        for (const auto& e : model.entries())
            if (e.name.starts_with("Sample")) model.setSelection(e.name);
        ShotRegistry::waitFor([window] { return !window->detail()->quality().loading(); });
        // Laid out once on its own, so that the facts built before the first show are placed.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(ShotRegistry::width, ShotRegistry::height);
        window->show();
        QElapsedTimer settle;
        settle.start();
        ShotRegistry::waitFor([&settle] { return settle.elapsed() > 200; });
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
}

}  // namespace qm::app
