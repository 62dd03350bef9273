// Scanning a script: whether it can be now, sending it, reading its rows, stepping days, exporting.
#include <QLocale>
#include <QUuid>
#include <chrono>
#include <cmath>
#include <system_error>

#include "kit/Model/ProjectScans.h"

#include "core/io/Files.h"
#include "core/io/HomeFolder.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

// Runs scans of scripts and looks after the output files their rows come from. scanState makes one
// shared state per script path; scanSelectedScript sends the script's text to the engine, has the
// output read on another thread and puts the rows or a failure into that state. A result has a
// file on disk, so replacing or dropping one goes with removing its file, except when a script is
// forgotten while its scan runs. openDataChanged must be called after the window's openData() has
// changed, because the states read it there.
ProjectScans::ProjectScans(ScanWindow& window, QObject* parent) : ObservedModel(parent), window_(window) {}

// Removal errors go into ec and are ignored, so a missing file throws nothing out of the
// destructor.
ProjectScans::~ProjectScans() {
    for (const auto& [path, state] : scans_) {
        std::error_code ec;
        if (state->result()) std::filesystem::remove(state->result()->out, ec);
    }
}

std::shared_ptr<ScanState> ProjectScans::scanState(const ScriptFile& script) {
    // Returning early keeps the connections below to one set per state; a second set would notify
    // twice.
    if (auto it = scans_.find(script.relativePath); it != scans_.end()) return it->second;
    auto state = std::make_shared<ScanState>();
    scans_.emplace(script.relativePath, state);
    // Whether a scan runs decides what Run can do: the window's controls follow its start and end.
    connect(state.get(), &ScanState::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("running")) notify("scans");
    });
    // Other data (a lockbox sealed, an update, another entry): the days to scan stay within the
    // data's days, and rows of days the data no longer shows are not shown. A scan still running
    // is left to finish; its answer is fitted when the data changes next.
    std::weak_ptr<ScanState> weak = state;
    // The capture is weak because a shared pointer held by the connection would keep the state
    // alive, while the connection itself lasts until the state or this object goes.
    connect(this, &ProjectScans::dataChanged, state.get(), [this, weak] {
        auto held = weak.lock();
        const auto& openData = window_.openData();
        if (!held || !openData || !openData->lastDate) return;
        const core::Day last = *openData->lastDate;
        // Without a first date the range shrinks to the last day alone.
        const core::Day first = openData->firstDate.value_or(last);
        // result() is read unchecked below, so this relies on fitDays answering true only when
        // there is a result. The file is removed before forget(), while its path is still at hand.
        if (held->fitDays(first, last) && !held->running()) {
            std::error_code ec;
            std::filesystem::remove(held->result()->out, ec);
            held->forget();
        }
    });
    notify("scans");
    return state;
}

void ProjectScans::openDataChanged() { emit dataChanged(); }

bool ProjectScans::canScan() const {
    const auto script = window_.selectedScript();
    if (!script || !window_.openData() || window_.hasActiveRun()) return false;
    // Looks the state up instead of calling scanState, so merely asking makes no entry and sends
    // no notification. A script without an entry counts as not scanning.
    if (auto it = scans_.find(script->relativePath); it != scans_.end() && it->second->running()) return false;
    if (window_.checkFailed(*script)) return false;
    return true;
}

// An empty kind compares unequal to scan, so a script of undetermined kind passes this test too.
bool ProjectScans::canScanCandidates() {
    const auto script = window_.selectedScript();
    return script && window_.kind(*script) != core::ScriptKind::scan && canScan();
}

bool ProjectScans::showsScan() {
    const auto script = window_.selectedScript();
    if (!script || !window_.selects(*script)) return false;
    if (window_.kind(*script) == core::ScriptKind::scan) return true;
    return window_.scanChosen(*script);
}

// Only names the file; nothing is created here. The fresh UUID keeps scans from writing over one
// another, and the .csv ending is the one removeStaleScanOutputs looks for.
std::filesystem::path ProjectScans::newScanOutput() {
    const std::string name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return core::homeFolderOrRoot() / "scans" / (name + ".csv");
}

void ProjectScans::scanSelectedScript() {
    const auto script = window_.selectedScript();
    if (!canScan() || !script) return;
    auto state = scanState(*script);
    std::string text;
    try {
        text = window_.source(*script);
    } catch (const std::exception& e) {
        // An unreadable script ends as a failure in the state, not as an exception, and nothing is
        // sent.
        state->setRunning(false);
        state->setFailure(std::string("The script can’t be read: ") + e.what());
        return;
    }
    const auto params = window_.runValues(*script);
    const auto out = newScanOutput();
    // Set before sending, so canScan refuses a second scan of this script meanwhile.
    state->setRunning(true);
    state->setFailure(std::nullopt);
    state->setSource(text);
    const auto days = state->days();
    const bool every = state->every();
    auto future = window_.engine().scan(text, params, days, every, QString::fromStdString(out.string()));
    // The output (up to a million rows) is read off the GUI thread; the state changes on it.
    using Read = std::pair<core::ScanResult, ScanTable>;
    // An engine error skips this step and travels on through the future to the handler below.
    QFuture<Read> read = future.then(QtFuture::Launch::Async, [](core::ScanResult result) {
        try {
            ScanTable table = ScanTable::read(result.out, result.columns);
            return Read{std::move(result), std::move(table)};
        } catch (...) {
            // An output that can't be shown is of no use to anyone: don't let it pile up.
            std::error_code ec;
            std::filesystem::remove(result.out, ec);
            throw;
        }
    });
    // The handler holds its own reference to the state, so the answer has a place to land even
    // after forget() has erased the map entry.
    whenDone(read, [this, state](QFuture<Read> done) {
        std::string failure;
        try {
            done.waitForFinished();
            // waitForFinished rethrows a stored error, so a future that gets here without a result
            // was cancelled: the scan ends with no failure shown.
            if (done.resultCount() == 0) {
                state->setRunning(false);
                return;
            }
            Read answer = done.takeResult();
            // Sent before the data changed (a lockbox sealed while it ran): rows of days the data
            // no longer shows are dropped, and the pane scans the data it has now.
            const auto& openData = window_.openData();
            // If a scan up to the 15th returns when the data ends on the 10th, 10 < 15 drops the
            // answer and its file; an earlier result stays in the state.
            if (openData && openData->lastDate && *openData->lastDate < answer.first.to.day) {
                std::error_code ec;
                std::filesystem::remove(answer.first.out, ec);
                state->setRunning(false);
                return;
            }
            // The old file goes only once the new rows are in hand, so a failed scan leaves the
            // earlier one in place. Comparing paths protects an output written to the same file.
            if (state->result() && state->result()->out != answer.first.out) {
                std::error_code ec;
                std::filesystem::remove(state->result()->out, ec);
            }
            state->finished(std::move(answer.first), std::move(answer.second));
            return;
        } catch (const EngineError& e) {
            failure = scanMessage(e);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "The scan stopped before it finished.";
        }
        state->setRunning(false);
        state->setFailure(failure);
    });
}

void ProjectScans::scanCandidates() {
    const auto script = window_.selectedScript();
    // Checked before showScanResults, so the pane doesn't switch to scan results when no scan can
    // start.
    if (!script || window_.kind(*script) == core::ScriptKind::scan || !canScan()) return;
    window_.showScanResults();
    scanSelectedScript();
}

void ProjectScans::stepScan(bool forward) {
    const auto script = window_.selectedScript();
    if (!script) return;
    auto it = scans_.find(script->relativePath);
    if (it == scans_.end() || !it->second->result()) return;
    auto& state = *it->second;
    const auto& moment = forward ? state.result()->after : state.result()->before;
    // With no moment on that side, span and day stay as they are. Otherwise only the state
    // changes; this method sends no scan itself.
    if (!moment) return;
    state.setSpan(ScanState::Span::day);
    state.setDay(moment->day);
}

// Uses the last finished result, also while a newer scan runs. Without one it returns before the
// destination is touched.
bool ProjectScans::exportScan(const ScriptFile& script, const std::filesystem::path& destination) {
    auto it = scans_.find(script.relativePath);
    if (it == scans_.end() || !it->second->result()) return false;
    core::writeFileAtomically(destination, RegularFile::read(it->second->result()->out));
    return true;
}

void ProjectScans::forget(const std::string& relativePath) {
    if (auto it = scans_.find(relativePath); it != scans_.end()) {
        if (!it->second->running() && it->second->result()) {
            std::error_code ec;
            std::filesystem::remove(it->second->result()->out, ec);
        }
        // The next scanState call for this path makes a new state with its own connections.
        scans_.erase(it);
        notify("scans");
    }
}

std::string ProjectScans::scanMessage(const EngineError& error) {
    // Errors without the engine's own failure record keep their plain text; only that record is
    // searched for a code.
    if (error.kind() != EngineError::Kind::failure || !error.engineFailure()) return error.what();
    const auto& failure = *error.engineFailure();
    if (failure.details && failure.details->json().is_object()) {
        const auto& details = failure.details->json();
        auto code = details.find("code");
        if (code != details.end() && code->is_string() && code->get<std::string>() == "SCAN_TOO_LARGE") {
            // Stands when rows is missing, not a number or out of range. A value of 2500000.7 is
            // cut to 2500000 and grouped by the default locale, as 2,500,000 in US English.
            std::string count = "more than a million";
            auto rows = details.find("rows");
            if (rows != details.end() && rows->is_number()) {
                const double value = rows->get<double>();
                // Only a finite value inside int64 is converted; anything else reads as the missing count.
                if (std::isfinite(value) && value > -9.2e18 && value < 9.2e18) {
                    count = QLocale().toString(static_cast<qlonglong>(std::trunc(value))).toStdString();
                }
            }
            return "That’s " + count + " rows, more than the million a scan lists. Scan fewer days, or without Every Member.";
        }
    }
    return failure.message;
}

void ProjectScans::removeStaleScanOutputs(const std::filesystem::path& home) {
    std::error_code ec;
    const auto folder = home / "scans";
    const auto limit = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // A missing folder sets ec, so the loop body never runs. Trouble with a single file goes into
    // fileError instead and doesn't end the sweep.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->path().extension() != ".csv") continue;
        const auto modified = std::filesystem::last_write_time(it->path(), fileError);
        // The error test matters: a failed last_write_time returns the smallest possible time,
        // which would pass as stale. A file 25 hours old goes, one of 23 hours stays.
        if (!fileError && modified < limit) std::filesystem::remove(it->path(), fileError);
    }
}

}  // namespace qm::kit
