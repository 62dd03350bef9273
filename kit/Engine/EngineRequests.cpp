// The request methods of EngineClient: each builds its params record, names the engine method
// and goes through the common request path with its routing.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/params/BarsParams.h"
#include "core/messages/params/CompareParams.h"
#include "core/messages/params/ConvertParams.h"
#include "core/assist/FindParams.h"
#include "core/messages/params/FitnessParams.h"
#include "core/messages/params/ImportParams.h"
#include "core/messages/params/LiveDirParams.h"
#include "core/messages/params/LiveImportParams.h"
#include "core/messages/params/LiveNewParams.h"
#include "core/messages/params/LiveRemoveParams.h"
#include "core/messages/params/NoParams.h"
#include "core/messages/params/PlaceParams.h"
#include "core/messages/params/QualityParams.h"
#include "core/messages/params/RandomParams.h"
#include "core/messages/params/BundleParams.h"
#include "core/messages/params/ReproAllParams.h"
#include "core/messages/params/ReproParams.h"
#include "core/messages/params/ResolveParams.h"
#include "core/messages/params/OpenParams.h"
#include "core/messages/params/RunParams.h"
#include "core/messages/params/SearchParams.h"
#include "core/messages/params/SignalsConfigParams.h"
#include "core/messages/params/SignalsParams.h"
#include "core/messages/params/SourceParams.h"
#include "core/messages/params/SynthParams.h"
#include "core/messages/params/TriesAddParams.h"
#include "core/messages/params/TriesMoveParams.h"
#include "core/messages/params/TriesRetireParams.h"
#include "core/messages/params/TriesShowParams.h"
#include "core/messages/params/UpdateParams.h"
#include "core/messages/params/WalkForwardParams.h"
#include "core/results/AnalyzeParams.h"
#include "core/results/CapacityParams.h"
#include "core/results/HoldingsParams.h"
#include "core/results/LookAheadParams.h"
#include "core/results/OrdersParams.h"
#include "core/results/ReportParams.h"
#include "core/results/ScanParams.h"
#include "core/results/TraceParams.h"
#include "core/results/WriteRunParams.h"
#include "core/messages/RunRequest.h"
#include "core/messages/SearchRequest.h"
#include "core/messages/WalkForwardRequest.h"
#pragma pop_macro("signals")

#include <QFutureWatcher>
#include <QString>
#include <mutex>

#include "kit/Engine/EngineClient.h"

namespace qm::kit {

using core::Json;

namespace {

// QString::toStdString gives UTF-8, so a path with non-ASCII letters goes into the JSON params as
// UTF-8 whatever the system's locale is.
std::string pathText(const QString& path) { return path.toStdString(); }

// Keeps the order, the count and any duplicates of the input; an empty list stays an empty list.
std::vector<std::string> pathTexts(const std::vector<QString>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(pathText(p));
    return out;
}

// Full Unicode upper-casing, the same in every locale.
std::string upperCased(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// The answer of "signals.config": its "config", other keys ignored.
struct SignalsConfigAnswer {
    // Held as raw JSON, since this layer passes the config on without reading what is inside it.
    core::JSONValue config;
    static SignalsConfigAnswer fromJson(const core::JsonIn& in) {
        auto o = in.object();
        return {core::JSONValue(o.at("config").json())};
    }
};

// A piece of a bars range whose request ended cancelled.
struct PieceCancelled {};

// The piece of a bars range that is being asked for.
struct BarsPiece {
    // Guards future. The fetch in bars() writes it and the cancel handler there reads it, and
    // these may run at the same time.
    std::mutex mutex;
    // Default-constructed until the first piece is asked for; cancelling it in that state does
    // nothing.
    QFuture<core::Bars> future;
};

}  // namespace

// ---- Language, reference and data ----

QFuture<core::ScriptCheck> EngineClient::checkScript(const std::string& source) {
    return call<core::ScriptCheck>("script.check", core::SourceParams{source}.toJson(), Route::direct);
}

QFuture<core::FitnessCheck> EngineClient::checkFitness(const std::string& fitness) {
    return call<core::FitnessCheck>("fitness.check", core::FitnessParams{fitness}.toJson(), Route::direct);
}

// complete and info send the same PlaceParams and differ in method name and answer type. The place
// goes out unchanged, without being checked against the length of the source.
QFuture<core::ScriptCompletion> EngineClient::complete(const std::string& source, int64_t at) {
    return call<core::ScriptCompletion>("script.complete", core::PlaceParams{source, at}.toJson(), Route::direct);
}

QFuture<core::ScriptInfo> EngineClient::info(const std::string& source, int64_t at) {
    return call<core::ScriptInfo>("script.info", core::PlaceParams{source, at}.toJson(), Route::direct);
}

// An empty limit is passed on as empty; no default is filled in here.
QFuture<core::FoundSecurities> EngineClient::find(const std::string& query, std::optional<int64_t> limit) {
    return call<core::FoundSecurities>("data.find", core::FindParams{query, limit}.toJson(), Route::direct);
}

// The answer is an object with the topics inside it, so this uses callDecoding with its own
// decoder, which reads the whole ReferenceResult and hands out just its topics.
QFuture<std::vector<core::ReferenceTopic>> EngineClient::reference() {
    return callDecoding<std::vector<core::ReferenceTopic>>(
        "reference", core::NoParams{}.toJson(), Route::direct,
        [](const Json& document) { return decodeResult<core::ReferenceResult>(document, "reference").topics; });
}

// The params are filled by position and both paths are strings, so swapping from and into would
// still compile and would import in the wrong direction.
QFuture<core::ImportResult> EngineClient::importData(const QString& from, const QString& into, bool strict) {
    return call<core::ImportResult>("data.import", core::ImportParams{pathText(from), pathText(into), strict}.toJson(),
                                    Route::queued);
}

QFuture<core::UpdateReport> EngineClient::update(const QString& from, const QString& store, const QString& into,
                                              bool partial) {
    // Filled by name because three of the values are path strings, which positional filling could
    // mix up unnoticed.
    core::UpdateParams p;
    p.src = pathText(from);
    p.store = pathText(store);
    p.out = pathText(into);
    p.partial = partial;
    return call<core::UpdateReport>("data.update", p.toJson(), Route::queued);
}

// Sends the same "data.convert" as convert() and gets the same report; the difference lies wholly
// in which ConvertParams factory builds the params.
QFuture<core::ConvertReport> EngineClient::convertSharadar(const QString& from, const QString& into) {
    return call<core::ConvertReport>("data.convert", core::ConvertParams::sharadar(pathText(from), pathText(into)).toJson(),
                                     Route::queued);
}

QFuture<core::ConvertReport> EngineClient::convert(const QString& from, const QString& into,
                                                   const core::ConversionOptions& options) {
    return call<core::ConvertReport>("data.convert",
                                     core::ConvertParams::of(pathText(from), pathText(into), options).toJson(), Route::queued);
}

QFuture<core::ImportResult> EngineClient::synth(const QString& into, core::SynthPreset preset) {
    core::SynthParams p;
    // The target folder goes out as the store here, not as an out path as in update().
    p.store = pathText(into);
    p.preset = preset;
    return call<core::ImportResult>("data.synth", p.toJson(), Route::queued);
}

QFuture<core::QualityReport> EngineClient::quality(std::optional<int64_t> limit) {
    return call<core::QualityReport>("data.quality", core::QualityParams{limit}.toJson(), Route::queued);
}

// Asks for the days in pieces and joins them into one future. Core's inPiecesAsync drives the
// work: it calls fetch for a piece, takes its bars or its failure, and ends in one of the two
// callbacks that settle the promise. A range that can't be bounded on both sides goes out as one
// plain request instead.
QFuture<core::Bars> EngineClient::bars(core::SecurityID security, std::optional<core::Day> from,
                                       std::optional<core::Day> to) {
    // low and high are the range to cut up, while from and to stay as the caller gave them. With
    // no from, a to of 2020-03-01 and a store that begins on 2010-01-04, the pieces cover
    // 2010-01-04 to 2020-03-01.
    std::optional<core::Day> low = from, high = to;
    if (openStore_) {
        if (!low) low = openStore_->firstDate;
        if (!high) high = openStore_->lastDate;
    }
    // The tests for empty ends come first because the comparison dereferences both. A reversed
    // range also lands here, for instance a from after the store's last date with no to. The
    // request carries the original ends, so an end left open stays open. A range of one day, with
    // low equal to high, still goes through the pieces.
    if (!low || !high || *high < *low)
        return call<core::Bars>("data.bars", core::BarsParams{security, from, to}.toJson(), Route::read);

    // QPromise can't be copied, so the lambdas share one through a pointer. That also keeps it
    // alive after this method returns, until the last callback holding it is gone.
    auto promise = std::make_shared<QPromise<core::Bars>>();
    promise->start();
    QFuture<core::Bars> future = promise->future();

    // The piece on its way; cancelling the whole cancels it, so that a piece still waiting for
    // the worker slot is never sent.
    auto current = std::make_shared<BarsPiece>();
    // A child of the client, so it can't outlive it. It turns a cancel of the whole future into a
    // signal handled on the client's thread.
    auto* cancelWatch = new QFutureWatcher<core::Bars>(this);
    connect(cancelWatch, &QFutureWatcher<core::Bars>::canceled, this, [current] {
        // The future is copied out under the lock and cancelled after it is released, because code
        // that reacts to the cancel may need the same mutex, which is not recursive.
        QFuture<core::Bars> piece;
        {
            std::lock_guard lock(current->mutex);
            piece = current->future;
        }
        piece.cancel();
    });
    // The watcher removes itself once the whole future is finished, which takes the finish() call
    // in the end callbacks below; cancelling alone does not finish a future.
    connect(cancelWatch, &QFutureWatcher<core::Bars>::finished, cancelWatch, &QObject::deleteLater);
    // Set after both connections, so that no signal of the future can come before there is someone
    // to receive it.
    cancelWatch->setFuture(future);

    // Starts one piece and returns at once; the outcome comes later through onBars or onFailure.
    // The captured pointers keep the promise and the current piece alive between pieces.
    core::Bars::Fetch fetch = [this, security, promise, current](core::Day pieceFrom, core::Day pieceTo,
                                                                   core::Bars::OnBars onBars,
                                                                   core::Bars::OnFailure onFailure) {
        // The lock is held from the cancel check until the new future is stored. A cancel that
        // comes after the check makes the handler wait for the lock, and it then finds this piece.
        // Without that, the handler could cancel the previous piece while the new one went out
        // unnoticed.
        std::unique_lock lock(current->mutex);
        if (promise->isCanceled()) {
            // Released before the callback, which runs code outside this lambda and must not do so
            // while holding the mutex.
            lock.unlock();
            onFailure(std::make_exception_ptr(PieceCancelled{}));
            return;
        }
        QFuture<core::Bars> piece =
            call<core::Bars>("data.bars", core::BarsParams{security, pieceFrom, pieceTo}.toJson(), Route::read);
        current->future = piece;
        // Must be released before then(). With Launch::Sync an already finished piece runs the
        // continuation right here, and if onBars leads to the next fetch, that would lock the same
        // mutex again and deadlock.
        lock.unlock();
        // Takes the future rather than the bars, so that a failed piece still enters this body and
        // its exception can be caught here. A continuation taking the value would be skipped on
        // failure.
        piece.then(QtFuture::Launch::Sync, [onBars, onFailure](QFuture<core::Bars> done) {
            try {
                done.waitForFinished();  // rethrows the piece's failure
            } catch (...) {
                // Passed on as the original exception, so that isRefusal below can look at its
                // type and the caller finally gets the same error.
                onFailure(std::current_exception());
                return;
            }
            // result() needs a result to be there, so a future without one is turned into a
            // cancelled piece first.
            if (done.isCanceled() || done.resultCount() == 0) {
                onFailure(std::make_exception_ptr(PieceCancelled{}));
                return;
            }
            onBars(done.result());
        });
    };
    // Tells inPiecesAsync whether a failure is the engine refusing the range. An exception_ptr
    // can't be inspected directly, so it is rethrown and sorted by catch clauses. Just an
    // EngineError that carries an engine failure is judged, by its code and details; everything
    // else, PieceCancelled included, counts as no refusal.
    auto isRefusal = [](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const EngineError& e) {
            const auto& f = e.engineFailure();
            // An error without an engine failure has no code to judge by.
            if (!f) return false;
            // Stays empty when the failure has no details, so that the check can tell missing
            // details from empty ones.
            std::optional<Json> details;
            if (f->details) details = f->details->json();
            return core::Bars::isRangeRefusal(f->code.rawValue, details);
        } catch (...) {
            return false;
        }
    };
    // Both ends are set and in order here; the early return above took the other cases.
    core::Bars::inPiecesAsync(
        *low, *high, std::move(fetch), std::move(isRefusal),
        [promise](core::Bars all) {
            // The result must come before finish(), since a finished promise takes no more. If the
            // whole was cancelled in the meantime, Qt ignores the result and the future stays
            // cancelled.
            promise->addResult(std::move(all));
            promise->finish();
        },
        [promise](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const PieceCancelled&) {
                // PieceCancelled is private to these pieces. It becomes a cancelled future here,
                // so callers see an ordinary cancel and not an exception type they can't name.
                promise->future().cancel();
            } catch (...) {
                // Other failures reach the caller with their own type, rethrown when the future is
                // waited for or read.
                promise->setException(std::current_exception());
            }
            // Needed after a cancel and after an exception alike: it ends the waiting and lets the
            // watcher above delete itself.
            promise->finish();
        });
    return future;
}

QFuture<core::TickerResolution> EngineClient::resolve(const std::vector<std::string>& tickers,
                                                      std::optional<core::Day> on) {
    core::ResolveParams p;
    // Upper-cased one by one in the given order, duplicates kept: "brk.b" goes out as "BRK.B".
    for (const auto& t : tickers) p.tickers.push_back(upperCased(t));
    p.date = on;
    return call<core::TickerResolution>("data.resolve", p.toJson(), Route::queued);
}

// ---- Finished runs, tries, scans and signals ----

QFuture<core::RunBreakdown> EngineClient::analyze(const QString& run, std::optional<core::TriesRef> tries,
                                                  std::optional<std::string> store, std::optional<std::string> when) {
    core::AnalyzeParams p;
    p.dir = pathText(run);
    p.tries = std::move(tries);
    // Giving either store or when is enough to move the request from Route::direct to Route::read.
    // With just a run folder, or a run folder and tries, it stays direct.
    const bool queued = store.has_value() || when.has_value();
    p.store = std::move(store);
    p.when = std::move(when);
    return call<core::RunBreakdown>("run.analyze", p.toJson(), queued ? Route::read : Route::direct);
}

// Both arguments are paths and are passed by position, so their order decides which run is
// compared with which.
QFuture<core::RunChanges> EngineClient::compare(const QString& run, const QString& with) {
    return call<core::RunChanges>("run.compare", core::CompareParams{pathText(run), pathText(with)}.toJson(), Route::direct);
}

QFuture<core::ReportWritten> EngineClient::report(const QString& run, const QString& to,
                                                  std::optional<core::TriesRef> tries, std::optional<std::string> dataName,
                                                  std::optional<std::string> script) {
    // The tries, data name and script are optional and go out empty when not given; nothing is
    // substituted for them here.
    core::ReportParams p;
    p.dir = pathText(run);
    p.out = pathText(to);
    p.tries = std::move(tries);
    p.dataName = std::move(dataName);
    p.script = std::move(script);
    return call<core::ReportWritten>("run.report", p.toJson(), Route::direct);
}

QFuture<core::TriesAdded> EngineClient::addTries(const QString& log, const std::string& script, const std::string& data,
                                                const std::vector<QString>& folders, bool preview,
                                                std::optional<std::string> head) {
    // A preview uses the same method and route as a real addition; the preview flag in the params
    // is all that sets them apart, so it must not be dropped.
    core::TriesAddParams p;
    p.log = pathText(log);
    p.script = script;
    p.data = data;
    p.folders = pathTexts(folders);
    p.preview = preview;
    p.head = std::move(head);
    return call<core::TriesAdded>("tries.add", p.toJson(), Route::direct);
}

// Takes the reference apart field by field. Its log is already in the params' form, so it needs no
// pathText, unlike the QString logs of the other tries methods.
QFuture<core::TriesShown> EngineClient::showTries(const core::TriesRef& tries) {
    core::TriesShowParams p;
    p.log = tries.log;
    p.script = tries.script;
    p.data = tries.data;
    p.head = tries.head;
    return call<core::TriesShown>("tries.show", p.toJson(), Route::direct);
}

// One body serves two engine methods: copy true sends "tries.copy", false sends "tries.rename",
// with the same params and the same answer type.
QFuture<core::TriesHead> EngineClient::moveTries(const QString& log, const std::string& from, const std::string& to,
                                                 bool copy, std::optional<std::string> head) {
    core::TriesMoveParams p;
    p.log = pathText(log);
    p.from = from;
    p.to = to;
    p.head = std::move(head);
    return call<core::TriesHead>(copy ? "tries.copy" : "tries.rename", p.toJson(), Route::direct);
}

QFuture<core::TriesHead> EngineClient::retireTries(const QString& log, const std::string& script,
                                                   std::optional<std::string> head) {
    core::TriesRetireParams p;
    p.log = pathText(log);
    p.script = script;
    // The optional head is handed on as it came; an empty one stays empty.
    p.head = std::move(head);
    return call<core::TriesHead>("tries.retire", p.toJson(), Route::direct);
}

// Shares the method "run.export" with exportForPython, but uses plain params and Route::direct.
QFuture<core::TablesWritten> EngineClient::exportTables(const QString& run, const QString& to) {
    core::WriteRunParams p;
    p.dir = pathText(run);
    p.out = pathText(to);
    return call<core::TablesWritten>("run.export", p.toJson(), Route::direct);
}

// The forPython factory makes the params that set this apart from exportTables, and the request is
// queued rather than direct. Keep both differences when changing one of the two.
QFuture<core::TablesWritten> EngineClient::exportForPython(const QString& run, const QString& to) {
    return call<core::TablesWritten>("run.export", core::WriteRunParams::forPython(pathText(run), pathText(to)).toJson(),
                                     Route::queued);
}

QFuture<core::NextOrders> EngineClient::orders(const QString& run, std::optional<core::OrderTemplate> orderTemplate,
                                               std::optional<QString> out) {
    // Converted only when given, so that no out path stays an empty optional and does not turn
    // into an empty path string.
    std::optional<std::string> outPath;
    if (out) outPath = pathText(*out);
    return call<core::NextOrders>("run.orders", core::OrdersParams::make(pathText(run), orderTemplate, outPath).toJson(),
                                  Route::read);
}

QFuture<core::TraceWritten> EngineClient::trace(const QString& run, core::SecurityID security,
                                                std::optional<int64_t> strategy, const QString& to) {
    core::TraceParams p;
    p.dir = pathText(run);
    p.id = security;
    // An empty strategy is passed on as empty, not replaced with the first one.
    p.strategy = strategy;
    p.out = pathText(to);
    return call<core::TraceWritten>("run.trace", p.toJson(), Route::read);
}

// Takes the params map by value and moves it into the request, so a caller that is done with its
// map can move it in and save a copy.
QFuture<core::ScanResult> EngineClient::scan(const std::string& source, std::map<std::string, double> params,
                                             const core::ScanDays& days, bool every, const QString& to) {
    return call<core::ScanResult>("scan.run",
                                  core::ScanParams::make(source, std::move(params), days, every, pathText(to)).toJson(),
                                  Route::queued);
}

QFuture<core::DayChoices> EngineClient::choices(const QString& of, const core::ChoicesPick& pick,
                                                std::optional<int64_t> strategy,
                                                std::optional<core::ChoicesParams::SignalsSource> signalsFolder) {
    // The pick is const, so a copy is changed. Only a ticker pick has its text upper-cased, "aapl"
    // becoming "AAPL"; the text of other kinds goes out as typed.
    core::ChoicesPick sent = pick;
    if (sent.kind == core::ChoicesPick::Kind::ticker) sent.text = upperCased(sent.text);
    return call<core::DayChoices>("run.choices", core::ChoicesParams::make(pathText(of), sent, strategy, signalsFolder).toJson(),
                                  Route::readCancellable);
}

// Asks about a single day, which is required here, unlike the optional day of resolve().
QFuture<core::Holdings> EngineClient::holdings(const QString& of, core::Day on) {
    return call<core::Holdings>("run.holdings", core::HoldingsParams::on(pathText(of), on).toJson(), Route::read);
}

// Sends the same "run.choices" as choices(); the funnel params select the other answer, which is
// decoded as ChoicesFunnel. Both use the cancellable read route.
QFuture<core::ChoicesFunnel> EngineClient::choicesFunnel(const QString& of) {
    return call<core::ChoicesFunnel>("run.choices", core::ChoicesParams::funnel(pathText(of)).toJson(),
                                     Route::readCancellable);
}

QFuture<core::JSONValue> EngineClient::signalsConfig(core::JSONValue config, std::map<std::string, double> params) {
    core::SignalsConfigParams p;
    p.config = std::move(config);
    p.params = std::move(params);
    // Unwraps the answer through SignalsConfigAnswer, so the caller gets the config itself and not
    // the object around it.
    return callDecoding<core::JSONValue>("signals.config", p.toJson(), Route::direct, [](const Json& document) {
        return decodeResult<SignalsConfigAnswer>(document, "signals.config").config;
    });
}

QFuture<core::SignalsResult> EngineClient::writeSignals(const std::string& source, std::map<std::string, double> params,
                                                   const QString& outDir, std::optional<int64_t> threads) {
    core::SignalsParams p;
    p.source = source;
    p.params = std::move(params);
    // An empty thread count is passed on as it is; no number is chosen here.
    p.threads = threads;
    p.outDir = pathText(outDir);
    return call<core::SignalsResult>("signals", p.toJson(), Route::queued);
}

// ---- Jobs ----

namespace {

// The job's params with the data it runs on.
Json onData(Json params, const std::optional<JobData>& on) {
    // Without job data the params get no "data" key at all, rather than a null one. With it, the
    // key is set on the finished params, replacing a "data" already there.
    if (on) params["data"] = on->toJson();
    return params;
}

}  // namespace

// Takes a copy of what identifies the opened data, so a job can carry its own data and does not
// depend on the OpenInfo staying alive.
JobData JobData::of(const core::OpenInfo& open) {
    JobData d;
    d.store = QString::fromStdString(open.store);
    // Filled by position, so the order start, embargoDays, state, revealedAt must match the fields
    // of LockboxRequest. Without a lockbox the member stays empty.
    if (open.lockbox) d.lockbox = core::LockboxRequest{open.lockbox->start, open.lockbox->embargoDays,
                                                       open.lockbox->state, open.lockbox->revealedAt};
    d.fingerprint = open.fingerprint;
    return d;
}

// The object has the shape of the params that open a store, with "fingerprint" added only when one
// is known.
Json JobData::toJson() const {
    Json j = core::OpenParams{pathText(store), lockbox}.toJson();
    if (fingerprint) j["fingerprint"] = *fingerprint;
    return j;
}

// Returns a handle at once. The params of the request stay at the top level and the data goes
// beside them under "data"; search and walkForward are built the same way.
JobHandle<core::RunSummary> EngineClient::run(const core::RunRequest& request, std::optional<JobData> on) {
    return job<core::RunSummary>("run", onData(core::RunParams::of(request).toJson(), on));
}

JobHandle<core::SearchSummary> EngineClient::search(const core::SearchRequest& request, std::optional<JobData> on) {
    return job<core::SearchSummary>("search", onData(core::SearchParams::of(request).toJson(), on));
}

JobHandle<core::WalkForwardSummary> EngineClient::walkForward(const core::WalkForwardRequest& request,
                                                              std::optional<JobData> on) {
    return job<core::WalkForwardSummary>("walkforward", onData(core::WalkForwardParams::of(request).toJson(), on));
}

// Shares RandomParams with stressTests, and the method name alone tells the engine which test to
// do. Empty runs and seed go out empty, so no seed is picked here.
JobHandle<core::RandomEntries> EngineClient::randomEntries(const QString& run, std::optional<int64_t> runs,
                                                          std::optional<uint64_t> seed, std::optional<JobData> on) {
    return job<core::RandomEntries>("run.random", onData(core::RandomParams{pathText(run), runs, seed}.toJson(), on));
}

JobHandle<core::StressTests> EngineClient::stressTests(const QString& run, std::optional<int64_t> runs,
                                                      std::optional<uint64_t> seed, std::optional<JobData> on) {
    return job<core::StressTests>("run.stress", onData(core::RandomParams{pathText(run), runs, seed}.toJson(), on));
}

JobHandle<core::CapacityTest> EngineClient::capacityTest(const QString& run, std::optional<JobData> on) {
    return job<core::CapacityTest>("run.capacity", onData(core::CapacityParams{pathText(run)}.toJson(), on));
}

// Takes no JobData, so its params carry no "data" key. The same holds for liveUpdate, repro and
// reproAll.
JobHandle<core::LookAheadCheck> EngineClient::lookAhead(const std::string& command, const QString& in) {
    return job<core::LookAheadCheck>("signals.lookahead", core::LookAheadParams{command, pathText(in)}.toJson());
}

// The answer stays raw JSON, so its shape is not checked by a typed decoder here.
JobHandle<core::JSONValue> EngineClient::liveUpdate(const QString& dir) {
    return job<core::JSONValue>("live.update", core::LiveDirParams{pathText(dir)}.toJson());
}

JobHandle<core::ReproResult> EngineClient::repro(const QString& folder, const QString& out) {
    return job<core::ReproResult>("repro", core::ReproParams{pathText(folder), pathText(out)}.toJson());
}

JobHandle<core::ReproAllResult> EngineClient::reproAll(const QString& project, const QString& out) {
    return job<core::ReproAllResult>("repro.all", core::ReproAllParams{pathText(project), pathText(out)}.toJson());
}

// ---- Support ----

QFuture<core::BundleFiles> EngineClient::bundleContents(const QString& run, bool trades) {
    // Uses the same "support.bundle" method as bundle() but leaves out unset, along with the note,
    // app and os. The answer type is the same in both cases.
    core::BundleParams p;
    p.dir = pathText(run);
    p.trades = trades;
    return call<core::BundleFiles>("support.bundle", p.toJson(), Route::direct);
}

QFuture<core::BundleFiles> EngineClient::bundle(const QString& run, const QString& into, bool trades,
                                                std::optional<std::string> note, std::optional<std::string> app,
                                                std::optional<std::string> os) {
    core::BundleParams p;
    p.dir = pathText(run);
    // Setting out is what separates this request from bundleContents.
    p.out = pathText(into);
    p.trades = trades;
    p.note = std::move(note);
    p.app = std::move(app);
    p.os = std::move(os);
    return call<core::BundleFiles>("support.bundle", p.toJson(), Route::direct);
}

// Sends no params of its own, and the answer is kept as raw JSON.
QFuture<core::JSONValue> EngineClient::diagnostics() {
    return call<core::JSONValue>("data.diagnostics", core::NoParams{}.toJson(), Route::queued);
}

// ---- Live accounts ----

QFuture<core::LiveShow> EngineClient::liveNew(const QString& dir, const QString& run,
                                               std::optional<std::string> firstSession, std::optional<core::Money> cash,
                                               std::optional<std::string> name) {
    // Filled by name, since dir and run are both paths and the name and first session are both
    // optional strings.
    core::LiveNewParams p;
    p.dir = pathText(dir);
    p.run = pathText(run);
    p.cash = cash;
    p.name = std::move(name);
    p.firstSession = std::move(firstSession);
    return call<core::LiveShow>("live.new", p.toJson(), Route::queued);
}

// The files go out in the order given, as one request.
QFuture<core::LiveImportReport> EngineClient::liveImport(const QString& dir, const std::vector<QString>& files) {
    return call<core::LiveImportReport>("live.import", core::LiveImportParams{pathText(dir), pathTexts(files)}.toJson(),
                                 Route::queued);
}

QFuture<core::LiveRemoved> EngineClient::liveRemove(const QString& dir, std::vector<int64_t> fills) {
    return call<core::LiveRemoved>("live.remove", core::LiveRemoveParams{pathText(dir), std::move(fills)}.toJson(),
                                 Route::queued);
}

// Reuses LiveRemoveParams, because restoring names a folder and fills just as removing does. The
// method name alone decides the direction, so "live.remove" and "live.restore" must not be mixed
// up.
QFuture<core::LiveRestored> EngineClient::liveRestore(const QString& dir, std::vector<int64_t> fills) {
    return call<core::LiveRestored>("live.restore", core::LiveRemoveParams{pathText(dir), std::move(fills)}.toJson(),
                                 Route::queued);
}

QFuture<core::LiveShow> EngineClient::liveShow(const QString& dir) {
    return call<core::LiveShow>("live.show", core::LiveDirParams{pathText(dir)}.toJson(), Route::queued);
}

}  // namespace qm::kit
