/*
 * Runs one check at a time and turns its outcome into state that listeners read after each changed
 * signal. start sends the command and returns; progress arrives through the tracker, and a watcher
 * handles the end. A finished check may need a second engine call to name its securities, and the
 * model counts as running until that answers too. Pointers to the model and the engine are
 * guarded, since either may be gone when a callback arrives.
 */
#include "kit/Run/LookAheadModel.h"

#include <QPointer>
#include <QString>
#include <limits>
#include <set>

#include "kit/Engine/EngineClient.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Run/LookAheadTexts.h"
#include "kit/Run/RunTracker.h"

namespace qm::kit {

LookAheadModel::LookAheadModel(std::string run, std::string command, QObject* parent)
    : QObject(parent), run_(std::move(run)), command_(std::move(command)) {}

void LookAheadModel::setCommand(std::string command) {
    // An unchanged command emits nothing, so a listener that writes the text back doesn't start a
    // loop.
    if (command == command_) return;
    command_ = std::move(command);
    emit changed();
}

bool LookAheadModel::canStart() const {
    return !running_ && command_.find("{data}") != std::string::npos && command_.find("{out}") != std::string::npos;
}

std::string LookAheadModel::problemText(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (text.isEmpty()) return {};
    // The first character as the user reads it (a surrogate pair counts as one).
    const int first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // Only the first character changes: "no rows in SPY" becomes "No rows in SPY".
    return (text.left(first).toUpper() + text.mid(first)).toStdString();
}

void LookAheadModel::start(EngineClient& engine, const std::filesystem::path& folder) {
    if (!canStart()) return;
    running_ = true;
    cancelled_ = false;
    result_.reset();
    problem_.reset();
    progress_.reset();
    JobHandle<core::LookAheadCheck> handle = engine.lookAhead(command_, QString::fromStdString(folder.string()));
    // The closure holds its own copy of the handle, so cancelling works after start has returned.
    cancelHandle_ = [handle]() mutable { handle.cancel(); };
    emit changed();

    QPointer<LookAheadModel> self(this);
    // The working folder is the project's own: it is never removed, whatever the outcome.
    auto followed = RunTracker::follow<core::LookAheadCheck>(
        handle, folder, this,
        [self](const core::RunProgress& p) {
            // Progress may be delivered after the model is destroyed; the guarded pointer is then
            // null.
            if (!self) return;
            self->progress_ = p;
            emit self->changed();
        },
        false);
    auto* watcher = new QFutureWatcher<JobOutcome<core::LookAheadCheck>>(this);
    QPointer<EngineClient> client(&engine);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, client] {
        JobOutcome<core::LookAheadCheck> outcome = watcher->future().result();
        watcher->deleteLater();
        // From here the check can't be cancelled, even while names are still being looked up and
        // running stays true.
        cancelHandle_ = nullptr;
        if (outcome.isFinished()) {
            tickers_.clear();
            std::set<int64_t> unnamed;
            if (outcome.value)
                for (const auto& cut : outcome.value->cuts) {
                    // Cuts without a row have nothing to name, and a security already named by an
                    // earlier cut keeps that ticker.
                    if (!cut.row || tickers_.count(cut.row->id.rawValue)) continue;
                    if (!runFolder_.empty())
                        if (auto n = BenchmarkLookup::recordedNow(cut.row->id, {runFolder_}, cut.row->date.day)) {
                            tickers_[cut.row->id.rawValue] = n->ticker;
                            continue;
                        }
                    // With no run folder set, or no record of the id in it, the security waits for
                    // the open data. The set asks for each id once, however many cuts share it.
                    unnamed.insert(cut.row->id.rawValue);
                }
            // A security the run never traded is named by the open data, the data the check ran on.
            if (!unnamed.empty() && client) {
                nameFromOpenData(*client, std::move(unnamed), std::move(outcome.value));
                // Leaves running_ set and the result unpublished; nameFromOpenData does both when
                // it ends.
                return;
            }
            result_ = std::move(outcome.value);
        } else if (outcome.isFailed()) {
            problem_ = problemText(outcome.error->what());
        } else {
            cancelled_ = true;
        }
        running_ = false;
        emit changed();
    });
    // Set after connecting, so that a future which is already finished still reaches the handler.
    watcher->setFuture(followed);
}

void LookAheadModel::nameFromOpenData(EngineClient& engine, std::set<int64_t> ids,
                                      std::optional<core::LookAheadCheck> result) {
    // An empty query lists every security with visible bars; the limit lets none be left out.
    auto* watcher = new QFutureWatcher<core::FoundSecurities>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, ids = std::move(ids), result = std::move(result)]() mutable {
                watcher->deleteLater();
                try {
                    // result() rethrows a failure of the search. Losing the names must not lose
                    // the check, so the catch lets the result through regardless.
                    for (const auto& found : watcher->future().result().results)
                        if (ids.count(found.id.rawValue) && !found.ticker.empty())
                            tickers_[found.id.rawValue] = found.ticker;
                } catch (...) {
                    // Unnamed securities keep the engine's words.
                }
                // The result is held back until the tickers are in place, so listeners don't first
                // see sentences without them.
                result_ = std::move(result);
                running_ = false;
                emit changed();
            });
    watcher->setFuture(engine.find("", std::numeric_limits<int32_t>::max()));
}

std::string LookAheadModel::cutMessage(const core::LookAheadCheck::Cut& cut) const {
    return LookAheadTexts::cutMessage(cut, tickers_);
}

void LookAheadModel::cancel() {
    // This only asks for a stop; running and cancelled change when the watcher reports the
    // outcome.
    if (cancelHandle_) cancelHandle_();
}

}  // namespace qm::kit
