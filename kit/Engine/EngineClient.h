#pragma once
// The application's connection to one engine process (`qlm serve`).
//
// Every engine request goes through an EngineClient. The first request launches the engine and
// waits for its hello (bounded: helloTimeout, 30 s by default); requests get ids "1", "2", … that
// are never reused; direct requests are written at once, queued ones wait for the single worker
// slot and reach the engine one at a time in the order they were made; reads the engine's greeting
// lists as answered beside a job pass the slot (see Route). A request's QFuture
// delivers its decoded result, or throws EngineError, or ends cancelled: cancelling the future
// drops a request that has not been written, sends "cancel" for the running cancellable job,
// and forgets a direct request. When the engine's output ends, every waiting request fails
// (EngineError::crashed with the crash's summary and log tail, or ::stopped during shutdown()),
// the next request launches the engine again and reopens the last store with its lockbox; after
// three crashes in a row with no successful reply between, requests fail at once with
// EngineError::unavailable until start() is called.
//
// The client lives on the thread that made it (normally the GUI thread) and needs its event loop.
// Requests may be made from any thread; its other members are for its own thread.
#include <QFuture>
#include <QFutureWatcher>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/assist/FoundSecurities.h"
#include "core/json/JsonError.h"
#include "core/messages/LockboxRequest.h"
#include "core/messages/OpenInfo.h"
#include "core/protocol/Hello.h"
#include "core/protocol/Incoming.h"
#include "kit/Engine/EngineCrash.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineLog.h"
#include "kit/Engine/JobHandle.h"
#include "kit/Engine/JobProgress.h"
#include "kit/Engine/EngineRequestTypes.h"

namespace qm::kit {

class EngineInput;
class EngineProcess;

// How a request travels: written at once, or through the worker slot (optionally cancellable
// while it runs, by sending "cancel"). A read (of open data or of a finished run) is written at
// once when the engine's greeting lists its method among those it answers beside a running job
// and no store is being opened; otherwise it goes through the worker slot like the queued ones.
// A cancellable read that was written at once is cancelled in the engine too.
enum class Route { direct, queued, queuedCancellable, read, readCancellable };

// Reads a successful response's "result" as T; a result that does not fit throws
// EngineError::badResponse naming the method.
template <class T>
T decodeResult(const core::Json& document, const std::string& method) {
    try {
        return core::readResult<T>(document);
    } catch (const std::exception& e) {
        throw EngineError::badResponse(method, core::describe(e));
    }
}

class EngineClient : public QObject {
    Q_OBJECT
public:
    static constexpr int maxConsecutiveCrashes = 3;

    // `environment` is set over the application's own environment for the engine.
    EngineClient(QString executable, QString logFile, QMap<QString, QString> environment = {},
                 QObject* parent = nullptr);
    // Closes the engine's standard input; waits for nothing. Waiting futures end cancelled.
    ~EngineClient() override;

    // Resets the crash count, launches the engine when none runs and returns its hello.
    QFuture<core::Hello> start();
    // Forgets the last store; closes the engine's input and finishes once its output has ended,
    // failing every waiting request with "The engine was shut down.". An engine that has not ended
    // its output within shutdownTimeout (2 s by default) is killed.
    QFuture<void> shutdown();

    // ---- State (on the client's thread) ----
    QString executable() const { return executable_; }
    QString logFile() const { return logFile_; }
    // Why the engine runs without its log: the log could not be opened or written at a launch
    // (a full or read-only home folder). The engine is started all the same, its standard error
    // going nowhere; this is set at the first such launch and `logProblemChanged` fires once.
    const std::optional<std::string>& logProblem() const { return logProblem_; }
    std::optional<qint64> processIdentifier() const;
    std::optional<QString> currentJob() const;
    int queuedJobs() const { return static_cast<int>(queue_.size()); }
    bool isIdle() const;
    std::optional<core::Hello> hello() const { return hello_; }
    // A "data.open" waits for the worker slot or holds it.
    bool isOpening() const;
    std::optional<core::OpenInfo> openStore() const { return openStore_; }
    int consecutiveCrashes() const { return consecutiveCrashes_; }
    // The engine kept stopping: no request launches it again until start() is called.
    bool isUnavailable() const { return consecutiveCrashes_ >= maxConsecutiveCrashes && lastCrash_.has_value(); }
    std::optional<EngineCrash> lastCrash() const { return lastCrash_; }
    int64_t generation() const { return generation_; }

    // The store opened last (reopened after every launch) and the lockbox that goes with it.
    void rememberOpenedStore(const QString& store, std::optional<core::LockboxRequest> lockbox,
                             std::optional<core::OpenInfo> info);
    void setLockbox(const QString& store, std::optional<core::LockboxRequest> lockbox);
    // The lockbox remembered for the store: what open(store) sends with it.
    std::optional<core::LockboxRequest> lockbox(const QString& store) const;
    std::optional<QString> lastStore() const { return lastStore_; }

    void setHelloTimeout(std::chrono::milliseconds t) { helloTimeout_ = t; }
    void setShutdownTimeout(std::chrono::milliseconds t) { shutdownTimeout_ = t; }

    // ---- Requests ----
    // The common request path: sends `method` with `params` (a JSON object) and decodes the
    // result as T. A params value that cannot be written fails the future before anything is sent.
    // `onWritten` runs on the client's thread when the line goes to the engine (never for a
    // request dropped before that).
    template <class T>
    QFuture<T> call(const QString& method, core::Json params, Route route,
                    std::shared_ptr<JobProgress> progress = nullptr);
    // The same with a decoder of its own, given the whole response line.
    template <class T>
    QFuture<T> callDecoding(const QString& method, core::Json params, Route route,
                            std::function<T(const core::Json& document)> decode,
                            std::shared_ptr<JobProgress> progress = nullptr,
                            std::function<void(const core::Json& document)> onSuccess = nullptr,
                            std::function<void()> onWritten = nullptr);
    // A job: queued, cancellable, with progress.
    template <class T>
    JobHandle<T> job(const QString& method, core::Json params);

    QFuture<core::Hello> requestHello();
    // "data.open" (queued). open(store) sends the lockbox remembered for the store; on success
    // the reply becomes openStore() and the store lastStore(). open(store, lockbox) first
    // remembers the lockbox (none forgets it) whatever the outcome. tryOpen sends the lockbox as
    // given and remembers it, the reply and the store only on success. Call on the client's thread.
    QFuture<core::OpenInfo> open(const QString& store);
    QFuture<core::OpenInfo> open(const QString& store, std::optional<core::LockboxRequest> lockbox);
    QFuture<core::OpenInfo> tryOpen(const QString& store, std::optional<core::LockboxRequest> lockbox);
    // Waits for the engine (launching or relaunching it, which reopens the last store), then
    // returns openStore() without sending anything when it is this store, behind the same lockbox
    // (the remembered one, or the one given, which is then remembered) and, when a fingerprint is
    // given, with that fingerprint, and no other store is on its way to being opened; otherwise
    // opens the store, remembering a given lockbox when the request is written. Cancelling the
    // future drops an open that waits behind a job: nothing is sent and nothing remembered.
    // Call on the client's thread.
    QFuture<core::OpenInfo> ensureOpen(const QString& store, std::optional<std::string> fingerprint = std::nullopt);
    QFuture<core::OpenInfo> ensureOpen(const QString& store, std::optional<core::LockboxRequest> lockbox,
                                       std::optional<std::string> fingerprint);
    // "debug.sleep": queued and cancellable; yields the milliseconds slept.
    QFuture<int64_t> debugSleep(int64_t milliseconds);

    // ---- Language, reference and data requests ----
    // File and folder arguments are plain file-system paths, sent as they are. An absent optional
    // argument leaves its key out. "data.find" and the language requests are written at once; the
    // data requests wait for the worker slot.
    QFuture<core::ScriptCheck> checkScript(const std::string& source);
    QFuture<core::FitnessCheck> checkFitness(const std::string& fitness);
    // `at` is a UTF-8 byte offset into the source.
    QFuture<core::ScriptCompletion> complete(const std::string& source, int64_t at);
    QFuture<core::ScriptInfo> info(const std::string& source, int64_t at);
    // The securities found, in the engine's order; a reply that does not decode as a whole fails the
    // call with the bad-response error for "data.find".
    QFuture<core::FoundSecurities> find(const std::string& query, std::optional<int64_t> limit = std::nullopt);
    QFuture<std::vector<core::ReferenceTopic>> reference();
    QFuture<core::ImportResult> importData(const QString& from, const QString& into, bool strict);
    QFuture<core::UpdateReport> update(const QString& from, const QString& store, const QString& into, bool partial);
    QFuture<core::ConvertReport> convertSharadar(const QString& from, const QString& into);
    QFuture<core::ConvertReport> convert(const QString& from, const QString& into, const core::ConversionOptions& options);
    QFuture<core::ImportResult> synth(const QString& into, core::SynthPreset preset);
    QFuture<core::QualityReport> quality(std::optional<int64_t> limit = std::nullopt);
    // A missing end of the range is taken from the open store. A range with both ends known is
    // fetched whole, or in halves (and halves of those) while the engine refuses it as too large;
    // the pieces are asked one after another. Otherwise one request goes with the days as given.
    // Cancelling the future cancels the piece on its way, so that one still waiting for the
    // worker slot is never sent. Call on the client's thread.
    QFuture<core::Bars> bars(core::SecurityID security, std::optional<core::Day> from = std::nullopt,
                             std::optional<core::Day> to = std::nullopt);
    // The tickers are upper-cased (Unicode, whatever the locale); order and repeats are kept.
    QFuture<core::TickerResolution> resolve(const std::vector<std::string>& tickers,
                                            std::optional<core::Day> on = std::nullopt);

    // ---- Requests about finished runs, tries, scans and signals ----
    // "run.analyze", "run.trace", "run.choices", "run.holdings", "run.orders" and "data.bars" are
    // reads (see Route). "run.analyze" is direct when neither a store nor a condition is given
    // (an empty text counts as given).
    QFuture<core::RunBreakdown> analyze(const QString& run, std::optional<core::TriesRef> tries = std::nullopt,
                                        std::optional<std::string> store = std::nullopt,
                                        std::optional<std::string> when = std::nullopt);
    // What changed between two runs, as the engine describes it; an answer that is not that
    // record fails as a bad response of "run.compare".
    QFuture<core::RunChanges> compare(const QString& run, const QString& with);
    // `dataName`: the data library entry holding the run's data, which the report names it by;
    // `script`: the name the run's or study's script goes by now, which its title names.
    QFuture<core::ReportWritten> report(const QString& run, const QString& to,
                                        std::optional<core::TriesRef> tries = std::nullopt,
                                        std::optional<std::string> dataName = std::nullopt,
                                        std::optional<std::string> script = std::nullopt);
    QFuture<core::TriesAdded> addTries(const QString& log, const std::string& script, const std::string& data,
                                      const std::vector<QString>& folders, bool preview,
                                      std::optional<std::string> head = std::nullopt);
    QFuture<core::TriesShown> showTries(const core::TriesRef& tries);
    // "tries.copy" when copying, else "tries.rename".
    QFuture<core::TriesHead> moveTries(const QString& log, const std::string& from, const std::string& to, bool copy,
                                       std::optional<std::string> head = std::nullopt);
    QFuture<core::TriesHead> retireTries(const QString& log, const std::string& script,
                                         std::optional<std::string> head = std::nullopt);
    QFuture<core::TablesWritten> exportTables(const QString& run, const QString& to);
    QFuture<core::TablesWritten> exportForPython(const QString& run, const QString& to);
    QFuture<core::NextOrders> orders(const QString& run, std::optional<core::OrderTemplate> orderTemplate = std::nullopt,
                                     std::optional<QString> out = std::nullopt);
    QFuture<core::TraceWritten> trace(const QString& run, core::SecurityID security, std::optional<int64_t> strategy,
                                      const QString& to);
    QFuture<core::ScanResult> scan(const std::string& source, std::map<std::string, double> params,
                                   const core::ScanDays& days, bool every, const QString& to);
    // Queued and cancellable. A ticker pick is upper-cased (Unicode, whatever the locale).
    QFuture<core::DayChoices> choices(const QString& of, const core::ChoicesPick& pick,
                                      std::optional<int64_t> strategy = std::nullopt,
                                      std::optional<core::ChoicesParams::SignalsSource> signalsFolder = std::nullopt);
    QFuture<core::Holdings> holdings(const QString& of, core::Day on);
    QFuture<core::ChoicesFunnel> choicesFunnel(const QString& of);
    // The engine's configuration for these parameter values: the reply's "config".
    QFuture<core::JSONValue> signalsConfig(core::JSONValue config, std::map<std::string, double> params);
    // "signals": writes a signals folder.
    QFuture<core::SignalsResult> writeSignals(const std::string& source, std::map<std::string, double> params,
                                         const QString& outDir, std::optional<int64_t> threads = std::nullopt);

    // ---- Jobs: queued, cancellable, with progress ----
    // `on`: the data the job runs on, fixed now (see JobData); without it the job runs on what the
    // engine has open when its turn comes.
    JobHandle<core::RunSummary> run(const core::RunRequest& request, std::optional<JobData> on = std::nullopt);
    JobHandle<core::SearchSummary> search(const core::SearchRequest& request, std::optional<JobData> on = std::nullopt);
    JobHandle<core::WalkForwardSummary> walkForward(const core::WalkForwardRequest& request,
                                                    std::optional<JobData> on = std::nullopt);
    JobHandle<core::RandomEntries> randomEntries(const QString& run, std::optional<int64_t> runs = std::nullopt,
                                                 std::optional<uint64_t> seed = std::nullopt,
                                                 std::optional<JobData> on = std::nullopt);
    JobHandle<core::StressTests> stressTests(const QString& run, std::optional<int64_t> runs = std::nullopt,
                                             std::optional<uint64_t> seed = std::nullopt,
                                             std::optional<JobData> on = std::nullopt);
    JobHandle<core::CapacityTest> capacityTest(const QString& run, std::optional<JobData> on = std::nullopt);
    JobHandle<core::LookAheadCheck> lookAhead(const std::string& command, const QString& in);
    // The live update's answer, as the engine writes it.
    JobHandle<core::JSONValue> liveUpdate(const QString& dir);
    // "repro": makes the run, search or walk-forward folder again into `out` and compares them.
    JobHandle<core::ReproResult> repro(const QString& folder, const QString& out);
    // "repro.all": makes every run folder of the project again, each into `out`.
    JobHandle<core::ReproAllResult> reproAll(const QString& project, const QString& out);

    // ---- Support (written at once) ----
    // The files a support bundle of the run would hold, without writing it.
    QFuture<core::BundleFiles> bundleContents(const QString& run, bool trades);
    // Writes the run's support bundle into the folder `into`; `note`, `app` and `os` go into it
    // when given.
    QFuture<core::BundleFiles> bundle(const QString& run, const QString& into, bool trades,
                                      std::optional<std::string> note, std::optional<std::string> app,
                                      std::optional<std::string> os);
    // "data.diagnostics": facts about the open store for support, without any price (queued).
    QFuture<core::JSONValue> diagnostics();

    // ---- Live accounts: queued, not cancellable once running ----
    QFuture<core::LiveShow> liveNew(const QString& dir, const QString& run,
                                     std::optional<std::string> firstSession = std::nullopt,
                                     std::optional<core::Money> cash = std::nullopt,
                                     std::optional<std::string> name = std::nullopt);
    QFuture<core::LiveImportReport> liveImport(const QString& dir, const std::vector<QString>& files);
    QFuture<core::LiveRemoved> liveRemove(const QString& dir, std::vector<int64_t> fills);
    QFuture<core::LiveRestored> liveRestore(const QString& dir, std::vector<int64_t> fills);
    QFuture<core::LiveShow> liveShow(const QString& dir);

signals:
    // The engine stopped for the third time in a row (isUnavailable() turned true), or start()
    // made it available again.
    void availabilityChanged();
    // The log could not be opened for the first time (logProblem() set).
    void logProblemChanged();

private:
    struct Reply {
        std::shared_ptr<const core::Json> document;
        std::exception_ptr error;
        bool cancelled = false;
    };
    struct Outstanding {
        std::string method;
        core::Json params;
        bool worker = false;
        bool cancellable = false;
        bool isReopen = false;
        bool mayPass = false;  // a read: may be written at once beside the worker
        bool passed = false;   // written at once although it names a worker method
        std::string id;
        std::string line;
        bool cancelRequested = false;
        bool waitingForConnection = false;
        bool finished = false;
        std::function<void(Reply)> deliver;  // empty for the client's own "cancel" requests
        std::function<void(const core::Json&)> onSuccess;  // on the client's thread, before delivery
        std::function<void()> onWritten;                   // on the client's thread
        std::shared_ptr<JobProgress> progress;
        QObject* watcher = nullptr;
    };
    using OutstandingPtr = std::shared_ptr<Outstanding>;
    struct Connection;

    QFuture<core::OpenInfo> ensureOpenWith(const QString& store, bool givenLockbox,
                                           std::optional<core::LockboxRequest> lockbox,
                                           std::optional<std::string> fingerprint);
    void submit(OutstandingPtr request, QFuture<void> watched);
    void submitHere(const OutstandingPtr& request, QFuture<void> watched);
    void whenConnected(std::function<void(std::exception_ptr)> then);
    void beginLaunch();
    void finishLaunch(std::exception_ptr error);
    void dispatch(const OutstandingPtr& request);
    void sendNextJob();
    void reopen(const QString& store);
    void cancelRequest(const OutstandingPtr& request);
    void sendCancel(const std::string& target);
    bool readsInFlight() const;
    QFuture<core::OpenInfo> openWith(const QString& store, std::optional<core::LockboxRequest> lockbox);
    // Sends "data.open" of `store` with `lockbox`; an answer read whole makes it the open store.
    // `onWritten` runs once the request is written to the engine.
    QFuture<core::OpenInfo> sendOpen(const QString& store, std::optional<core::LockboxRequest> lockbox,
                                     std::function<void()> onWritten);
    void finish(const OutstandingPtr& request, Reply reply);
    void writeLine(const std::string& line);

    // A line this long or longer is parsed off the client's thread.
    static constexpr size_t longLine = 64 * 1024;

    void onReadable(int64_t generation);
    // Handles the lines read, in order, as far as none is being parsed elsewhere; then ends the
    // connection when its output ended behind them.
    void handleUnread(int64_t generation);
    void receive(const core::Incoming& line);
    void onOutputEnded(int64_t generation);
    void awaitExit(int64_t generation, int sleeps);
    void endConnection();
    void onHelloTimeout(int64_t generation);
    void onShutdownTimeout(int64_t generation);
    void onExitPoll(int64_t generation);

    static std::exception_ptr failurePtr(const EngineError& e) { return std::make_exception_ptr(e); }

    const QString executable_;
    const QString logFile_;
    const QMap<QString, QString> environment_;
    EngineLog log_;
    std::optional<std::string> logProblem_;

    std::optional<core::Hello> hello_;
    std::optional<core::OpenInfo> openStore_;
    std::map<QString, std::optional<core::LockboxRequest>> lockboxes_;
    std::optional<QString> lastStore_;
    std::optional<std::string> reopening_;
    std::unique_ptr<Connection> connection_;
    bool launching_ = false;
    std::vector<std::function<void(std::exception_ptr)>> connectWaiters_;
    int64_t generation_ = 0;
    int64_t requestCount_ = 0;
    std::map<std::string, OutstandingPtr> direct_;
    std::deque<OutstandingPtr> queue_;
    OutstandingPtr worker_;
    int consecutiveCrashes_ = 0;
    std::optional<EngineCrash> lastCrash_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<QPromise<void>>> stopWaiters_;
    std::chrono::milliseconds helloTimeout_{30000};
    std::chrono::milliseconds shutdownTimeout_{2000};
};

// ---- Templates ----

template <class T>
QFuture<T> EngineClient::call(const QString& method, core::Json params, Route route,
                              std::shared_ptr<JobProgress> progress) {
    std::string methodText = method.toStdString();
    return callDecoding<T>(
        method, std::move(params), route,
        [methodText](const core::Json& document) { return decodeResult<T>(document, methodText); },
        std::move(progress));
}

template <class T>
QFuture<T> EngineClient::callDecoding(const QString& method, core::Json params, Route route,
                                      std::function<T(const core::Json& document)> decode,
                                      std::shared_ptr<JobProgress> progress,
                                      std::function<void(const core::Json& document)> onSuccess,
                                      std::function<void()> onWritten) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    std::string methodText = method.toStdString();

    if (params.is_null()) params = core::Json::object();
    try {
        (void)core::dumpCompact(params);  // a value JSON cannot hold fails here, before anything is sent
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
        if (progress) progress->end();
        return future;
    }

    auto request = std::make_shared<Outstanding>();
    request->method = methodText;
    request->params = std::move(params);
    request->worker = route != Route::direct;
    request->cancellable = route == Route::queuedCancellable || route == Route::readCancellable;
    request->mayPass = route == Route::read || route == Route::readCancellable;
    request->progress = std::move(progress);
    request->onSuccess = std::move(onSuccess);
    request->onWritten = std::move(onWritten);
    request->deliver = [promise, decode = std::move(decode)](Reply reply) {
        if (reply.cancelled) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        if (reply.error) {
            promise->setException(reply.error);
            promise->finish();
            return;
        }
        // Decoding runs off the client's thread, so a large result holds up no other request.
        QThreadPool::globalInstance()->start([promise, decode, document = reply.document] {
            try {
                promise->addResult(decode(*document));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    };
    submit(std::move(request), QFuture<void>(future));
    return future;
}

template <class T>
JobHandle<T> EngineClient::job(const QString& method, core::Json params) {
    auto progress = std::make_shared<JobProgress>();
    if (progress->thread() != thread()) progress->moveToThread(thread());
    QFuture<T> task = call<T>(method, std::move(params), Route::queuedCancellable, progress);
    return JobHandle<T>{task, progress};
}

}  // namespace qm::kit
