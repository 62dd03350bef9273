// Loading a run's Chart tab: the first security, the bars through the shared cache, the trace
// written by the engine into a file of its own, the chart, and the run's day choices.
#include <QPointer>
#include <QUuid>
#include <system_error>

#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/RunTraceFile.h"
#include "kit/Trades/BarHistoryCache.h"

namespace qm::kit {

namespace {

constexpr const char* chartStoppedMessage = "The chart\u2019s request ended before it was answered.";

// Gives the exception's own text, or a general sentence when what was thrown is not a
// std::exception.
std::string chartErrorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The chart could not be loaded.";
    }
}

// The engine's message when it refused the request as a bad one.
std::optional<std::string> badRequestMessage(const std::exception_ptr& failure) {
    // Any other failure, including one that is not an EngineError, gives nullopt. The caller uses
    // that to tell a refused trace, where prices can still be drawn, from a failed load.
    try {
        std::rethrow_exception(failure);
    } catch (const EngineError& e) {
        if (e.kind() == EngineError::Kind::failure && e.code() == core::EngineErrorCode::badRequest && e.engineFailure())
            return e.engineFailure()->message;
    } catch (...) {
    }
    return std::nullopt;
}

// The engine's answer to bars of a security the open data does not hold.
bool notFound(const std::exception_ptr& failure) {
    // Both the kind and the code must match; every other exception counts as a real failure.
    try {
        std::rethrow_exception(failure);
    } catch (const EngineError& e) {
        return e.kind() == EngineError::Kind::failure && e.code() == core::EngineErrorCode::notFound;
    } catch (...) {
    }
    return false;
}

// Returns null when the result can be read, otherwise the exception to report. It must be asked
// before result() is used in the continuations, because a cancelled future may hold no result.
template <class T>
std::exception_ptr chartFailureOf(QFuture<T>& done) {
    if (done.isCanceled() && done.resultCount() == 0) {
        try {
            // Qt marks a future that carries an exception as cancelled too. Waiting rethrows that
            // exception; if nothing is thrown, it was a plain cancellation and gets the general
            // message.
            done.waitForFinished();
        } catch (...) {
            return std::current_exception();
        }
        return std::make_exception_ptr(std::runtime_error(chartStoppedMessage));
    }
    try {
        (void)done.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

ChartModel::Source ChartModel::engineSource(EngineClient& engine) {
    // The source may outlive the engine client. The pointer turns null when the client is
    // destroyed, and each request then throws instead of calling into a dead object.
    QPointer<EngineClient> client(&engine);
    auto need = [client]() -> EngineClient& {
        if (!client) throw std::runtime_error("The engine is not running.");
        return *client;
    };
    Source s;
    s.find = [need](const std::string& query, int64_t limit) { return need().find(query, limit); };
    s.bars = [need](core::SecurityID security) { return need().bars(security); };
    s.trace = [need](const QString& run, core::SecurityID security, std::optional<int64_t> strategy, const QString& to) {
        return need().trace(run, security, strategy, to);
    };
    s.choices = [need](const QString& run, const core::ChoicesPick& pick, std::optional<int64_t> strategy) {
        return need().choices(run, pick, strategy);
    };
    return s;
}

void ChartModel::cancelLoad() {
    // Nothing is aborted here. Requests under way still finish, but their continuations find a
    // newer number and leave the model alone.
    ++load_;
    assign(loading_, false);
}

void ChartModel::load(const Source& source, const std::optional<std::string>& fingerprint, BarHistoryCache& cache,
                      const std::filesystem::path& traces, std::optional<core::Day> lockboxCutoff) {
    // Every continuation of this load carries this number and gives up once load_ has moved on, so
    // a slow old answer cannot overwrite a newer one.
    const uint64_t load = ++load_;
    if (!security_ && fingerprint && !lookedForFirst_) {
        // Set before the request, so the search runs at most once per model, even if it fails or
        // finds nothing.
        lookedForFirst_ = true;
        QFuture<core::FoundSecurities> found;
        try {
            found = source.find("", 50);
        } catch (...) {
            // With no security set, loadBars only clears the chart, so a failed search ends in the
            // empty state rather than in an error.
            loadBars(load, source, *fingerprint, cache, traces, lockboxCutoff);
            return;
        }
        QPointer<ChartModel> self(this);
        QPointer<BarHistoryCache> store(&cache);
        // Taking the future itself, not its value, lets the continuation run after a failure or
        // cancellation too. Passing this as context runs it in the model's thread.
        found.then(this, [self, store, load, source, fingerprint, traces, lockboxCutoff](QFuture<core::FoundSecurities> done) {
            if (!self || self->load_ != load) return;
            if (!chartFailureOf(done))
                for (const auto& f : done.result().results)
                    if (f.kind != "index") {
                        // The first result that is not an index wins; if all are indexes,
                        // security_ stays empty.
                        self->security_ = f.id;
                        emit self->changed();
                        break;
                    }
            if (!store) return;
            self->loadBars(load, source, *fingerprint, *store, traces, lockboxCutoff);
        });
        return;
    }
    // Nothing to chart is not an error: both the chart and the problem are cleared.
    if (!security_) {
        chart_.reset();
        problem_.reset();
        emit changed();
        return;
    }
    if (!fingerprint) {
        chart_.reset();
        problem_ = Problem{Problem::Kind::noData, {}};
        emit changed();
        return;
    }
    loadBars(load, source, *fingerprint, cache, traces, lockboxCutoff);
}

void ChartModel::loadBars(uint64_t load, const Source& source, const std::string& fingerprint, BarHistoryCache& cache,
                          const std::filesystem::path& traces, std::optional<core::Day> lockboxCutoff) {
    // Reached when the search for a first security failed or found none.
    if (!security_) {
        chart_.reset();
        problem_.reset();
        emit changed();
        return;
    }
    // Copied, because security_ may change while the requests are running.
    const core::SecurityID security = *security_;
    assign(loading_, true);
    const BarHistoryCache::Key key{fingerprint, security, std::nullopt, lockboxCutoff};
    QPointer<ChartModel> self(this);
    QFuture<core::Bars> history;
    try {
        // The fetch holds its own copy of source, so it does not depend on the caller's object
        // staying alive.
        history = cache.history(key, [source, security] { return source.bars(security); });
    } catch (const std::exception& e) {
        problem_ = Problem{Problem::Kind::failed, e.what()};
        loading_ = false;
        emit changed();
        return;
    }
    history.then(this, [self, load, source, security, traces](QFuture<core::Bars> done) {
        if (!self || self->load_ != load) return;
        if (auto failure = chartFailureOf(done)) {
            if (notFound(failure)) {
                // The open data does not hold the security: it has no prices for it.
                const Label label =
                    self->fallbackLabel(security).value_or(Label{"#" + std::to_string(security.rawValue), {}});
                // The chart and its note are dropped along with the label change, so nothing of
                // the previous security stays under the new name.
                self->label_ = label;
                self->chart_.reset();
                self->noLines_.reset();
                self->problem_ = Problem{Problem::Kind::noBars, label.ticker};
                self->loading_ = false;
                emit self->changed();
                return;
            }
            self->fail(chartErrorText(failure));
            return;
        }
        core::Bars bars = done.result();
        // A random name per request keeps overlapping loads from writing to the same file.
        const std::filesystem::path file =
            traces / (QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".json");
        // Read now, after the bars arrived, so the trace is asked for the strategy selected at
        // this moment.
        const std::optional<int64_t> strategy = self->strategy_;
        QFuture<core::TraceWritten> written;
        try {
            written = source.trace(QString::fromStdString(self->run_->url.string()), security, strategy,
                                   QString::fromStdString(file.string()));
        } catch (const std::exception& e) {
            self->fail(e.what());
            return;
        }
        written.then(self.data(), [self, load, source, security, bars, file](QFuture<core::TraceWritten> traced) {
            std::optional<core::RunTrace> trace;
            std::exception_ptr failure = chartFailureOf(traced);
            if (!failure) {
                try {
                    // A file that cannot be read is handled like a failed request.
                    trace = RunTraceFile::load(file);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            std::error_code ignored;
            // Removed before the check for a newer load, so a superseded load leaves no file
            // behind either. The error code overload keeps a failed removal from throwing.
            std::filesystem::remove(file, ignored);
            if (!self || self->load_ != load) return;
            if (trace) {
                self->finishTrace(load, security, bars, *trace, source);
            } else if (auto refused = badRequestMessage(failure)) {
                // The engine refused the trace but the bars are here: show the prices alone, with
                // the refusal as the note.
                self->finishPrices(security, bars, *refused);
            } else {
                self->fail(chartErrorText(failure));
            }
        });
    });
}

void ChartModel::fail(const std::string& message) {
    // The chart is left as it was; only the problem and the loading flag change.
    problem_ = Problem{Problem::Kind::failed, message};
    loading_ = false;
    emit changed();
}

std::optional<ChartModel::Label> ChartModel::fallbackLabel(core::SecurityID security) const {
    const core::SecurityInfo* info = run_->security(security);
    if (!info) return std::nullopt;
    std::optional<std::string> ticker;
    // Tickers depend on the day, so the one on the run's last day is used. Without daily records
    // or a ticker, the label falls back to "#" and the id; a security unknown to the run gives
    // nullopt.
    if (!run_->daily.empty()) ticker = info->ticker(run_->daily.back().day);
    return Label{ticker.value_or("#" + std::to_string(security.rawValue)), info->name};
}

void ChartModel::finishTrace(uint64_t load, core::SecurityID security, const core::Bars& bars,
                             const core::RunTrace& trace, const Source& source) {
    // These choices belong to the previous chart. The new ones arrive later through loadChoices,
    // which also ends the loading state.
    choices_.clear();
    chart_ = SecurityChart(trace, bars, run_->fills);
    label_ = Label{trace.security.ticker, trace.security.name};
    noLines_.reset();
    // Must follow the assignment of chart_, since pending day ranges are turned into indices of
    // its days.
    applyFocus();
    if (chart_->days.empty())
        problem_ = Problem{Problem::Kind::noBars, trace.security.ticker};
    else
        problem_.reset();
    emit changed();
    loadChoices(load, source, security);
}

void ChartModel::finishPrices(core::SecurityID security, const core::Bars& bars, const std::string& message) {
    // The range comes from the run's daily records, else from the bars. With neither, both ends
    // stay on this one placeholder day.
    core::Day from = core::Day{2000, 1, 1}, to = from;
    if (!run_->daily.empty()) {
        from = run_->daily.front().day;
        to = run_->daily.back().day;
    } else if (!bars.dates.empty()) {
        from = bars.dates.front();
        to = bars.dates.back();
    }
    Label label = label_ ? *label_ : fallbackLabel(security).value_or(Label{"#" + std::to_string(security.rawValue), {}});
    label_ = label;
    chart_ = SecurityChart::prices(bars, core::RunTrace::Security{security, label.ticker, label.name, {}}, strategy_, from,
                                   to, run_->fills);
    // Tells why the chart has prices but no lines.
    noLines_ = sentence(message);
    if (chart_->days.empty())
        problem_ = Problem{Problem::Kind::noBars, label.ticker};
    else
        problem_.reset();
    applyFocus();
    loading_ = false;
    emit changed();
}

void ChartModel::loadChoices(uint64_t load, const Source& source, core::SecurityID security) {
    // Day choices are only drawn in lanes whose id starts with "possible_", so without such a lane
    // the request is skipped.
    bool possible = false;
    if (chart_)
        for (const auto& lane : chart_->lanes)
            if (lane.id.rfind("possible_", 0) == 0) possible = true;
    if (!possible || !source.choices) {
        assign(loading_, false);
        return;
    }
    QFuture<core::DayChoices> asked;
    try {
        asked = source.choices(QString::fromStdString(run_->url.string()), core::ChoicesPick::security(security), strategy_);
    } catch (...) {
        // Choices are an extra: when asking for them fails, the finished chart stays and no
        // problem is set.
        assign(loading_, false);
        return;
    }
    QPointer<ChartModel> self(this);
    asked.then(this, [self, load, security](QFuture<core::DayChoices> done) {
        if (!self || self->load_ != load) return;
        // Moving to another security does not itself raise load_, so the number alone does not
        // prove that the answer still fits.
        if (!chartFailureOf(done) && self->security_ == security) {
            const core::DayChoices answer = done.result();
            std::map<core::Moment, core::DayChoices::Close> byDate;
            for (const auto& c : answer.closes) byDate.emplace(c.date, c);  // first wins
            self->choices_ = std::move(byDate);
            self->strategies_ = answer.strategies;
        }
        // Reached with or without an answer, so a failed request cannot leave the model loading.
        self->loading_ = false;
        emit self->changed();
    });
}

}  // namespace qm::kit
