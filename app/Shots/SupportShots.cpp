// The reproduce check's sheet on the sample project's runs, made by the engine: a search being run
// again, a run that reproduces, and a copy of a run whose files were edited by hand.
#include <QDir>
#include <QElapsedTimer>
#include <fstream>
#include <sstream>

#include "app/App/QuillmarApp.h"
#include "app/Shots/ShotRegistry.h"
#include "app/Support/DifferenceRow.h"
#include "app/Support/CrashReportSheet.h"
#include "app/Support/ReproSheet.h"
#include "app/Support/WrongResultSheet.h"
#include "kit/App/AppModel.h"
#include "kit/Model/Project.h"
#include "kit/Model/RunEntry.h"
#include "kit/Support/CSVRowDiff.h"

namespace qm::app {

namespace {

// Changes the cell `column` of data line `line` (1 = the first after the header) by appending `with`.
void editCell(const std::filesystem::path& file, size_t line, size_t column, const std::string& with) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    in.close();
    if (line >= lines.size()) return;
    auto cells = kit::CSVRowDiff::fields(lines[line]);
    if (column >= cells.size()) return;
    cells[column] += with;
    std::string joined;
    for (size_t i = 0; i < cells.size(); ++i) joined += (i ? "," : "") + cells[i];
    lines[line] = joined;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << "\n";
}

// The sheet of a check of `folder`, stopped when the sheet goes.
ReproSheet* reproShot(ShotContext& c, kit::ReproModel::Kind kind, const std::filesystem::path& folder,
                      const std::function<bool(const kit::ReproModel&)>& shown, bool holdFirstShown = false) {
    const auto entry = kit::entryForFolder<kit::RunEntry>(folder);
    // The runs were made on the sample project's data; other pictures may have opened other data.
    auto& engine = c.app.model().engine();
    const auto project = kit::Project::load(c.project);
    if (project.file.data) {
        auto opened = engine.ensureOpen(QString::fromStdString(c.app.model().library().store(*project.file.data).string()));
        ShotRegistry::waitFor([opened] { return opened.isFinished(); });
    }
    auto model = std::make_shared<kit::ReproModel>(kind, entry.script, entry.created, folder);
    model->check(engine);
    auto* sheet = new ReproSheet(model);
    QObject::connect(sheet, &QObject::destroyed, [model] { model->cancel(); });
    // A check pictured while it runs shows the first step that answers `shown`, not whichever
    // later step the picture happens to catch: the sheet hears no more once it has drawn it.
    if (holdFirstShown)
        QObject::connect(model.get(), &kit::ReproModel::changed, sheet, [shown, raw = model.get()] {
            if (shown(*raw)) raw->blockSignals(true);
        });
    ShotRegistry::waitFor([&] { return shown(*model); }, 120000);
    ShotRegistry::waitFor([sheet] {
        for (auto* row : sheet->findChildren<DifferenceRow*>())
            if (!row->loaded()) return false;
        return true;
    }, 5000);
    QElapsedTimer settle;
    settle.start();
    ShotRegistry::waitFor([&settle] { return settle.elapsed() > 100; });
    return sheet;
}

}  // namespace

void registerSupportShots(ShotRegistry& r) {
    r.add("support", "repro-running", [](ShotContext& c) -> QWidget* {
        if (c.studies.empty()) return nullptr;
        return reproShot(c, kit::ReproModel::Kind::search, c.studies.front(), [](const kit::ReproModel& m) {
            return !m.running() || (m.progress() && m.progress()->phase == core::RunPhase::trials && m.progress()->done > 0);
        }, true);
    });
    r.add("support", "repro-identical", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        return reproShot(c, kit::ReproModel::Kind::run, c.runs.front(),
                         [](const kit::ReproModel& m) { return !m.running(); });
    });
    r.add("support", "repro-different", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        const auto copy = c.home / "Edited Runs" / c.runs.front().filename();
        std::filesystem::remove_all(copy);
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy(c.runs.front(), copy, std::filesystem::copy_options::recursive);
        editCell(copy / "daily.csv", 40, 1, "5");
        editCell(copy / "daily.csv", 41, 5, "5");
        editCell(copy / "trades.csv", 3, 8, "9");
        return reproShot(c, kit::ReproModel::Kind::run, copy, [](const kit::ReproModel& m) { return !m.running(); });
    });
    r.add("support", "crash-report", [](ShotContext& c) -> QWidget* {
        // A panic in the engine's log, as the engine writes it.
        const auto logs = c.home / "Crash Fixture" / "Logs";
        std::filesystem::create_directories(logs);
        std::ofstream(logs / "engine-app.log")
            << "2026-12-14T21:04:11Z launched qlm serve (pid 48211)\n"
               "2026-12-14T21:04:12Z opened store Sample\n"
               "panicked at engine/sim/Portfolio.cpp:412: position of 7 went below zero\n";
        kit::CrashReport report{std::chrono::system_clock::now() - std::chrono::hours(20), {logs / "engine-app.log"}};
        return new CrashReportSheet(std::make_shared<CrashReportModel>(report, [] {}));
    });
    r.add("support", "wrong-result", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        auto model = std::make_shared<WrongResultModel>(kit::entryForFolder<kit::RunEntry>(c.runs.front()),
                                                        c.app.model().engine(), false);
        model->setNote("The stop at 8% should have closed the position on the 5th; the trade list shows it "
                       "held until the 9th.");
        auto* sheet = new WrongResultSheet(model);
        ShotRegistry::waitFor([model] { return !model->files().empty() || model->problem(); }, 30000);
        return sheet;
    });
}

}  // namespace qm::app
