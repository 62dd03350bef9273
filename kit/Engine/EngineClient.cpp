/*
 * Runs the engine as a child process and exchanges requests and replies with it as lines over its
 * input and output. A request waits for a connection, then gets an id and goes either into the
 * queue, from which one job at a time takes the worker slot, or straight out as a direct request.
 * Replies are matched by id and complete the request's future. When the engine's output ends,
 * everything outstanding fails, and the next request launches a new engine, which first reopens
 * the last store. State is changed on the object's own thread; calls from other threads are posted
 * to it.
 */
#include "kit/Engine/EngineClient.h"

#include <QFutureWatcher>
#include <QProcessEnvironment>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/messages/params/CancelParams.h"
#include "core/messages/params/OpenParams.h"
#include "core/protocol/RequestLine.h"
#include "kit/Engine/EngineInput.h"
#include "kit/Engine/EngineProcess.h"
#include "kit/Engine/LineSplitter.h"

namespace qm::kit {

using core::Incoming;
using core::Json;

// Everything that belongs to one launched engine, replaced as a whole at the next launch. Timers
// and notifiers capture the generation instead of a pointer, so a callback left over from an
// earlier engine sees a different number and returns.
struct EngineClient::Connection {
    int64_t generation = 0;
    std::shared_ptr<EngineProcess> process;
    std::unique_ptr<EngineInput> input;
    uint64_t logOffset = 0;
    bool logged = true;  // false: the engine's standard error goes nowhere, no tail to read
    std::unique_ptr<QSocketNotifier> notifier;
    LineSplitter splitter;
    // Lines read and not yet handled, in order: a long line is parsed off this thread, and the
    // lines after it wait for it.
    std::deque<std::string> unread;
    bool parsing = false;  // a line before those of `unread` is being parsed elsewhere
    bool endDue = false;   // the output ended behind the lines still unread
    // Cleared by the first greeting, or when the wait for one is given up; a greeting that arrives
    // after that is ignored.
    bool awaitingHello = true;
    // Both the notifier and the exit poll can report the end, and this flag makes the second
    // report do nothing.
    bool outputEnded = false;
    std::unique_ptr<QTimer> exitPoll;  // notices an engine that ended while something else holds its output
    // Counts polls in a row that found the process gone; one that finds it running sets the count
    // back to zero.
    int exitedPolls = 0;
};

EngineClient::EngineClient(QString executable, QString logFile, QMap<QString, QString> environment, QObject* parent)
    : QObject(parent),
      executable_(std::move(executable)),
      logFile_(std::move(logFile)),
      environment_(std::move(environment)),
      log_(logFile_.toStdString()) {}

EngineClient::~EngineClient() {
    if (connection_ && connection_->input) connection_->input->close();
}

// ---- State ----

std::optional<qint64> EngineClient::processIdentifier() const {
    if (!connection_) return std::nullopt;
    return static_cast<qint64>(connection_->process->pid());
}

std::optional<QString> EngineClient::currentJob() const {
    if (!worker_) return std::nullopt;
    return QString::fromStdString(worker_->method);
}

// launching_ also covers requests parked in connectWaiters_, which are in neither queue_ nor
// direct_ yet.
bool EngineClient::isIdle() const { return !launching_ && !worker_ && queue_.empty() && direct_.empty(); }

// Without a lockbox argument the one remembered for the store applies. The other overload passes
// true, so that an empty lockbox there means "none" rather than "the remembered one".
QFuture<core::OpenInfo> EngineClient::ensureOpen(const QString& store, std::optional<std::string> fingerprint) {
    return ensureOpenWith(store, false, std::nullopt, std::move(fingerprint));
}

QFuture<core::OpenInfo> EngineClient::ensureOpen(const QString& store, std::optional<core::LockboxRequest> lockbox,
                                                 std::optional<std::string> fingerprint) {
    return ensureOpenWith(store, true, std::move(lockbox), std::move(fingerprint));
}

// Answers from openStore_ when the store, its lockbox and, if given, the fingerprint all match,
// and sends an open otherwise. The comparison runs only once there is a connection, because a
// launch clears openStore_ and may fill it again by reopening the last store.
QFuture<core::OpenInfo> EngineClient::ensureOpenWith(const QString& store, bool givenLockbox,
                                                     std::optional<core::LockboxRequest> lockbox,
                                                     std::optional<std::string> fingerprint) {
    auto promise = std::make_shared<QPromise<core::OpenInfo>>();
    promise->start();
    auto future = promise->future();
    whenConnected([this, promise, store, givenLockbox, lockbox, fingerprint](std::exception_ptr error) {
        if (error) {
            promise->setException(error);
            promise->finish();
            return;
        }
        std::optional<core::LockboxRequest> wanted = lockbox;
        if (!givenLockbox) {
            auto lb = lockboxes_.find(store);
            wanted = lb == lockboxes_.end() ? std::nullopt : lb->second;
        }
        // An open still on its way would leave its own store open after this answer.
        const bool asAsked = openStore_ && !isOpening() && openStore_->store == store.toStdString() &&
                             core::LockboxRequest::same(wanted, openStore_->lockbox) &&
                             (!fingerprint || *fingerprint == openStore_->fingerprint);
        if (asAsked) {
            // Remembered even though no open is sent, so that a later open(store) or a reopening
            // after a crash uses this lockbox.
            if (givenLockbox) setLockbox(store, lockbox);
            promise->addResult(*openStore_);
            promise->finish();
            return;
        }
        // The caller may have given up while the engine was starting; no open is sent for it then.
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        QFuture<core::OpenInfo> opened = givenLockbox ? openWith(store, lockbox) : open(store);

        // The caller's cancellation reaches the open (dropping it while it waits behind a job);
        // the open's outcome reaches the caller.
        auto* cancelWatch = new QFutureWatcher<core::OpenInfo>(this);
        connect(cancelWatch, &QFutureWatcher<core::OpenInfo>::canceled, this, [opened]() mutable { opened.cancel(); });
        cancelWatch->setFuture(promise->future());
        auto* doneWatch = new QFutureWatcher<core::OpenInfo>(this);
        connect(doneWatch, &QFutureWatcher<core::OpenInfo>::finished, this, [promise, opened, cancelWatch, doneWatch]() mutable {
            try {
                // The future has already finished, so this does not block; it is here to rethrow a
                // stored exception, which the catch below hands to the caller.
                opened.waitForFinished();
                if (!opened.isCanceled() && opened.resultCount() > 0) promise->addResult(opened.result());
                else promise->future().cancel();
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
            // Both watchers are children of the client and would otherwise stay until it is
            // destroyed, one pair for every open made here.
            cancelWatch->deleteLater();
            doneWatch->deleteLater();
        });
        doneWatch->setFuture(opened);
    });
    return future;
}

// Queues a "data.open" and updates openStore_ and lastStore_ when it succeeds. finish() runs that
// update before it delivers the answer, so a caller that continues on the result already finds the
// new store recorded. onWritten runs when the line is written, which may be long after this call
// if a job is running.
QFuture<core::OpenInfo> EngineClient::sendOpen(const QString& store, std::optional<core::LockboxRequest> lockbox,
                                                std::function<void()> onWritten) {
    core::OpenParams params;
    params.store = store.toStdString();
    params.lockbox = std::move(lockbox);
    return callDecoding<core::OpenInfo>(
        "data.open", params.toJson(), Route::queued,
        [](const Json& document) { return decodeResult<core::OpenInfo>(document, "data.open"); }, nullptr,
        [this, store](const Json& document) {
            // An answer that can't be read leaves the remembered store as it was; the caller's own
            // copy is decoded separately.
            try {
                openStore_ = core::readResult<core::OpenInfo>(document);
                lastStore_ = store;
            } catch (const std::exception&) {
            }
        },
        std::move(onWritten));
}

// The lockbox is remembered when the request is written, not when it is queued. An open cancelled
// while it waits behind a job therefore leaves the earlier lockbox in place.
QFuture<core::OpenInfo> EngineClient::openWith(const QString& store, std::optional<core::LockboxRequest> lockbox) {
    return sendOpen(store, lockbox, [this, store, lockbox] { setLockbox(store, lockbox); });
}

// Counts opens that still wait in the queue as well as the one being answered, since either will
// change the open store.
bool EngineClient::isOpening() const {
    if (worker_ && worker_->method == "data.open") return true;
    for (const auto& r : queue_)
        if (r->method == "data.open") return true;
    return false;
}

// Only reads that passed the worker slot count; other direct requests, such as "hello" or
// "cancel", do not hold back an open.
bool EngineClient::readsInFlight() const {
    for (const auto& [id, r] : direct_)
        if (r->passed) return true;
    return false;
}

// Records a store without asking the engine. With no info, openStore_ becomes empty, so the next
// ensureOpen sends an open, while lastStore_ still makes a new launch reopen this store.
void EngineClient::rememberOpenedStore(const QString& store, std::optional<core::LockboxRequest> lockbox,
                                       std::optional<core::OpenInfo> info) {
    setLockbox(store, std::move(lockbox));
    lastStore_ = store;
    openStore_ = std::move(info);
}

// No lockbox erases the entry, so a store missing from the map and a store opened without a
// lockbox are the same case.
void EngineClient::setLockbox(const QString& store, std::optional<core::LockboxRequest> lockbox) {
    if (lockbox)
        lockboxes_[store] = std::move(lockbox);
    else
        lockboxes_.erase(store);
}

std::optional<core::LockboxRequest> EngineClient::lockbox(const QString& store) const {
    auto lb = lockboxes_.find(store);
    return lb == lockboxes_.end() ? std::nullopt : lb->second;
}

QFuture<core::OpenInfo> EngineClient::open(const QString& store) { return sendOpen(store, lockbox(store), nullptr); }

// Remembers the lockbox at once, whatever becomes of the open. openWith waits until the request is
// written, and tryOpen until it has succeeded.
QFuture<core::OpenInfo> EngineClient::open(const QString& store, std::optional<core::LockboxRequest> lockbox) {
    setLockbox(store, std::move(lockbox));
    return open(store);
}

// A failed attempt changes neither the remembered lockbox nor lastStore_, so a later open or
// relaunch still uses the previous values. The answer is read before setLockbox, so an unreadable
// one changes nothing either.
QFuture<core::OpenInfo> EngineClient::tryOpen(const QString& store, std::optional<core::LockboxRequest> lockbox) {
    core::OpenParams params;
    params.store = store.toStdString();
    params.lockbox = lockbox;
    return callDecoding<core::OpenInfo>(
        "data.open", params.toJson(), Route::queued,
        [](const Json& document) { return decodeResult<core::OpenInfo>(document, "data.open"); }, nullptr,
        [this, store, lockbox](const Json& document) {
            try {
                auto info = core::readResult<core::OpenInfo>(document);
                setLockbox(store, lockbox);
                openStore_ = std::move(info);
                lastStore_ = store;
            } catch (const std::exception&) {
            }
        });
}

// ---- Start and shutdown ----

QFuture<core::Hello> EngineClient::start() {
    auto promise = std::make_shared<QPromise<core::Hello>>();
    promise->start();
    auto future = promise->future();
    auto run = [this, promise] {
        // Read before the crash count is reset, because the reset is what makes the engine
        // available again. Without the reset, beginLaunch would go on refusing once the limit was
        // reached.
        const bool wasUnavailable = isUnavailable();
        consecutiveCrashes_ = 0;
        if (wasUnavailable) emit availabilityChanged();
        whenConnected([this, promise](std::exception_ptr error) {
            // A connection can exist without a greeting, for instance while an incompatible engine
            // is being closed. It has no Hello to return, so the caller gets "stopped".
            if (!error && !hello_) error = failurePtr(EngineError::stopped());
            if (error)
                promise->setException(error);
            else
                promise->addResult(*hello_);
            promise->finish();
        });
    };
    if (QThread::currentThread() == thread())
        run();
    else
        QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    return future;
}

QFuture<void> EngineClient::shutdown() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto future = promise->future();
    auto run = [this, promise] {
        // Forgetting the last store keeps a later launch from reopening it.
        lastStore_.reset();
        if (!connection_) {
            promise->finish();
            return;
        }
        // Set before the input closes, so that the end of output that follows is taken as wanted
        // and not counted as a crash.
        stopping_ = true;
        connection_->input->close();
        // Finished in endConnection, once the engine is gone; several shutdown calls can wait for
        // the same end.
        stopWaiters_.push_back(promise);
        // The timer may fire after this engine has ended and another has started; the generation
        // keeps it from killing the new one.
        const int64_t generation = connection_->generation;
        QTimer::singleShot(shutdownTimeout_, this, [this, generation] { onShutdownTimeout(generation); });
    };
    if (QThread::currentThread() == thread())
        run();
    else
        QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    return future;
}

void EngineClient::onShutdownTimeout(int64_t generation) {
    // The engine did not end its output after its input closed: end it.
    if (connection_ && connection_->generation == generation && stopping_ && !connection_->outputEnded)
        connection_->process->kill();
}

// ---- Requests ----

QFuture<core::Hello> EngineClient::requestHello() { return call<core::Hello>("hello", Json::object(), Route::direct); }

namespace {
struct SleptMs {
    int64_t value = 0;
    static SleptMs fromJson(const core::JsonIn& in) { return {in.object().required<int64_t>("slept_ms")}; }
};
}  // namespace

QFuture<int64_t> EngineClient::debugSleep(int64_t milliseconds) {
    Json params = Json::object();
    params["ms"] = milliseconds;
    return callDecoding<int64_t>("debug.sleep", std::move(params), Route::queuedCancellable,
                                 [](const Json& document) { return decodeResult<SleptMs>(document, "debug.sleep").value; });
}

// May be called from any thread. The request's state and the queues are touched only in
// submitHere, on the client's thread, so they need no lock.
void EngineClient::submit(OutstandingPtr request, QFuture<void> watched) {
    if (QThread::currentThread() == thread()) {
        submitHere(request, std::move(watched));
    } else {
        QMetaObject::invokeMethod(
            this, [this, request, watched] { submitHere(request, watched); }, Qt::QueuedConnection);
    }
}

void EngineClient::submitHere(const OutstandingPtr& request, QFuture<void> watched) {
    // A request cancelled before it got here is answered without launching an engine for it.
    if (watched.isCanceled()) {
        finish(request, Reply{nullptr, nullptr, true});
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    request->watcher = watcher;
    // The watcher outlives the request's end until the event loop deletes it; a weak reference
    // lets the request go before that.
    std::weak_ptr<Outstanding> weak = request;
    connect(watcher, &QFutureWatcher<void>::canceled, this, [this, weak] {
        if (auto r = weak.lock()) cancelRequest(r);
    });
    // Set after the signal is connected, so that a cancellation arriving in between is not missed.
    watcher->setFuture(watched);

    // Until dispatch the request has no id and is in no queue, so this flag is how cancelRequest
    // recognises it.
    request->waitingForConnection = true;
    whenConnected([this, request](std::exception_ptr error) {
        request->waitingForConnection = false;
        if (request->finished) return;  // cancelled meanwhile
        if (error) {
            finish(request, Reply{nullptr, error, false});
            return;
        }
        dispatch(request);
    });
}

// Calls back at once when connected, otherwise after the launch succeeds or fails. Callers must
// cope with both, as the callback can run before this function returns.
void EngineClient::whenConnected(std::function<void(std::exception_ptr)> then) {
    if (connection_ && !launching_) {
        then(nullptr);
        return;
    }
    connectWaiters_.push_back(std::move(then));
    if (!launching_) {
        // The launch runs from the event loop, so every request made meanwhile shares it.
        launching_ = true;
        QMetaObject::invokeMethod(this, [this] { beginLaunch(); }, Qt::QueuedConnection);
    }
}

void EngineClient::dispatch(const OutstandingPtr& request) {
    // The id is given only now, so a request cancelled while waiting for the engine uses up no
    // number.
    request->id = std::to_string(++requestCount_);
    core::RequestLine line;
    line.id = request->id;
    line.method = request->method;
    line.params = request->params;
    try {
        request->line = line.encoded();
    } catch (...) {
        // A request that can't be encoded fails alone; nothing has been queued or written for it.
        finish(request, Reply{nullptr, std::current_exception(), false});
        return;
    }
    // A read passes the worker slot when the engine answers it beside a job, unless a store is
    // being opened: then it waits, so that it reads the store its caller asked after.
    if (request->worker && request->mayPass && hello_ && hello_->servesConcurrently(request->method) &&
        !isOpening()) {
        request->worker = false;
        request->passed = true;
    }
    if (request->worker) {
        queue_.push_back(request);
        sendNextJob();
    } else {
        // Registered before the line is written, so the reply finds its request by id.
        direct_[request->id] = request;
        writeLine(request->line);
        if (request->onWritten) request->onWritten();
    }
}

// Does nothing while a job holds the worker slot, so it can be called after any event that might
// free the way. An open at the front also holds back the jobs behind it until the passed reads are
// answered, which keeps the queue in order.
void EngineClient::sendNextJob() {
    if (worker_ || queue_.empty() || !connection_) return;
    // No store is switched under a read that is still being answered.
    if (queue_.front()->method == "data.open" && readsInFlight()) return;
    worker_ = queue_.front();
    queue_.pop_front();
    writeLine(worker_->line);
    if (worker_->onWritten) worker_->onWritten();
}

void EngineClient::writeLine(const std::string& line) {
    if (connection_ && connection_->input) connection_->input->write(line);
}

// What cancelling means depends on where the request is. Waiting for a connection or in the queue,
// it is dropped and the engine never hears of it. In the worker slot it stays until the engine
// answers, and in direct_ it ends for the caller at once.
void EngineClient::cancelRequest(const OutstandingPtr& request) {
    if (request->finished) return;
    if (request->waitingForConnection) {
        finish(request, Reply{nullptr, nullptr, true});
        return;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (*it == request) {
            queue_.erase(it);
            finish(request, Reply{nullptr, nullptr, true});
            return;
        }
    }
    if (worker_ == request) {
        // A job that can't be cancelled runs to its end and delivers its normal answer. The slot
        // stays taken in either case, since the engine is still busy with the job.
        if (!request->cancellable || !connection_ || request->cancelRequested) return;
        request->cancelRequested = true;
        sendCancel(request->id);
        return;
    }
    auto it = direct_.find(request->id);
    if (it != direct_.end() && it->second == request) {
        direct_.erase(it);
        // A cancellable read answered beside the worker is stopped in the engine as well; its
        // "CANCELLED" answer then finds nobody waiting.
        if (request->passed && request->cancellable && connection_) sendCancel(request->id);
        finish(request, Reply{nullptr, nullptr, true});
        // This may have been the last read holding back a queued open.
        if (request->passed) sendNextJob();
    }
}

// Sent directly, since it would wait behind the very job it is to stop if it were queued. It is
// kept in direct_ so that its own reply is matched and removed; it has no deliver, so nobody is
// told.
void EngineClient::sendCancel(const std::string& target) {
    auto cancel = std::make_shared<Outstanding>();
    cancel->method = "cancel";
    cancel->id = std::to_string(++requestCount_);
    core::RequestLine line;
    line.id = cancel->id;
    line.method = "cancel";
    line.params = core::CancelParams{target}.toJson();
    cancel->line = line.encoded();
    direct_[cancel->id] = cancel;
    writeLine(cancel->line);
}

// Completes a request exactly once; later calls return at the first line. Progress ends first,
// then onSuccess updates the client's state, and deliver comes last because it may lead to new
// requests that rely on that state.
void EngineClient::finish(const OutstandingPtr& request, Reply reply) {
    if (request->finished) return;
    request->finished = true;
    if (request->progress) request->progress->end();
    if (request->watcher) {
        request->watcher->deleteLater();
        request->watcher = nullptr;
    }
    if (reply.document && request->onSuccess) request->onSuccess(*reply.document);
    if (request->deliver) {
        // Taken out of the request before the call, so that whatever the callback captured is
        // released when it returns.
        auto deliver = std::move(request->deliver);
        request->deliver = nullptr;
        deliver(std::move(reply));
    }
}

// ---- Launch ----

void EngineClient::beginLaunch() {
    launching_ = true;
    // After too many crashes in a row no process is started, and each request fails with the last
    // crash until start() resets the count.
    if (consecutiveCrashes_ >= maxConsecutiveCrashes && lastCrash_) {
        finishLaunch(failurePtr(EngineError::unavailable(*lastCrash_)));
        return;
    }
    ++generation_;
    // What the previous engine had open and how it greeted say nothing about the new one.
    openStore_.reset();
    hello_.reset();

    // A log that can't be written is no reason to refuse all work: the engine starts without it,
    // its standard error going nowhere, and that is said once.
    EngineLog::Launch logLaunch;
    bool logged = true;
    try {
        logLaunch = log_.open(generation_);
    } catch (const EngineError& e) {
        logged = false;
        logLaunch = EngineLog::Launch{::open("/dev/null", O_WRONLY | O_CLOEXEC), 0};
        if (!logProblem_) {
            const std::string sentence = e.what();
            // Cuts off whatever precedes this phrase in the error's text; when the phrase is
            // missing, the whole text is shown.
            const auto at = sentence.find("cannot open the engine log");
            logProblem_ = "The engine runs without its log: " + (at == std::string::npos ? sentence : sentence.substr(at)) + ".";
            emit logProblemChanged();
        }
        if (logLaunch.fd < 0) {
            finishLaunch(failurePtr(e));
            return;
        }
    }

    std::map<std::string, std::string> environment;
    const auto system = QProcessEnvironment::systemEnvironment();
    // The system's variables go in first, so an entry in environment_ with the same name replaces
    // the inherited value.
    for (const auto& key : system.keys()) environment[key.toStdString()] = system.value(key).toStdString();
    for (auto it = environment_.begin(); it != environment_.end(); ++it)
        environment[it.key().toStdString()] = it.value().toStdString();

    std::shared_ptr<EngineProcess> process;
    try {
        process = EngineProcess::spawn(executable_.toStdString(), {"serve"}, environment, logLaunch.fd);
    } catch (const std::exception& e) {
        ::close(logLaunch.fd);
        finishLaunch(failurePtr(EngineError::launchFailed(executable_.toStdString() + ": " + e.what())));
        return;
    }
    ::close(logLaunch.fd);  // the engine keeps its own

    auto connection = std::make_unique<Connection>();
    connection->generation = generation_;
    connection->process = process;
    connection->input = std::make_unique<EngineInput>(process->takeInputFd());
    connection->logOffset = logLaunch.offset;
    connection->logged = logged;
    const int64_t generation = generation_;
    connection->notifier = std::make_unique<QSocketNotifier>(process->outputFd(), QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this,
            [this, generation] { onReadable(generation); });
    connection->exitPoll = std::make_unique<QTimer>();
    connection->exitPoll->setInterval(100);
    connect(connection->exitPoll.get(), &QTimer::timeout, this, [this, generation] { onExitPoll(generation); });
    connection->exitPoll->start();
    // launching_ stays true although connection_ is now set. whenConnected checks both, so
    // requests keep waiting until the greeting, and a reopening if there is one, has been dealt
    // with.
    connection_ = std::move(connection);

    QTimer::singleShot(helloTimeout_, this, [this, generation] { onHelloTimeout(generation); });
}

void EngineClient::onHelloTimeout(int64_t generation) {
    if (!connection_ || connection_->generation != generation || !connection_->awaitingHello) return;
    // An engine that never greets is ended; its end is expected, so it counts no crash.
    connection_->awaitingHello = false;
    stopping_ = true;
    connection_->input->close();
    connection_->process->kill();
    // Counted in milliseconds and divided as a fraction, so a limit of 2500 ms reads "2.5" and not
    // "2".
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(helloTimeout_).count() / 1000.0;
    finishLaunch(failurePtr(EngineError::launchFailed(
        "the engine did not greet within " + QString::number(seconds).toStdString() + " seconds, so it was stopped.")));
}

void EngineClient::finishLaunch(std::exception_ptr error) {
    launching_ = false;
    // The engine can end while the last store is being reopened. That request's deliver then
    // arrives here without an error but with no connection left, and the waiters must still be
    // told that it failed.
    if (!error && !connection_)
        error = lastCrash_ && !stopping_ ? failurePtr(EngineError::crashed(*lastCrash_)) : failurePtr(EngineError::stopped());
    // Moved out before the calls, because a waiter may submit a request that adds to
    // connectWaiters_ again.
    auto waiters = std::move(connectWaiters_);
    connectWaiters_.clear();
    for (auto& w : waiters) w(error);
}

// Runs between the greeting and finishLaunch, so the store is open again before any waiting
// request is dispatched. It queues its request directly, since going through whenConnected would
// make it wait for the launch it is part of.
void EngineClient::reopen(const QString& store) {
    auto request = std::make_shared<Outstanding>();
    request->method = "data.open";
    request->worker = true;
    request->isReopen = true;
    core::OpenParams open;
    open.store = store.toStdString();
    if (auto lb = lockboxes_.find(store); lb != lockboxes_.end()) open.lockbox = lb->second;
    const Json params = open.toJson();
    request->params = params;
    request->id = std::to_string(++requestCount_);
    core::RequestLine line;
    line.id = request->id;
    line.method = request->method;
    line.params = params;
    try {
        request->line = line.encoded();
    } catch (...) {
        // The launch still succeeds, only without an open store; the same holds when the engine
        // refuses the reopening.
        finishLaunch(nullptr);
        return;
    }
    // Lets receive() tell this reply from others, as its success must not reset the crash count.
    reopening_ = request->id;
    request->deliver = [this](Reply reply) {
        reopening_.reset();
        if (reply.document) {
            try {
                openStore_ = core::readResult<core::OpenInfo>(*reply.document);
            } catch (const std::exception&) {
                openStore_.reset();
            }
        }
        finishLaunch(nullptr);
    };
    queue_.push_back(request);
    sendNextJob();
}

// ---- Reading the engine ----

void EngineClient::onReadable(int64_t generation) {
    if (!connection_ || connection_->generation != generation || connection_->outputEnded) return;
    const int fd = connection_->process->outputFd();
    char buffer[65536];
    for (;;) {
        // Reads until nothing is left, which relies on the descriptor reporting EAGAIN instead of
        // blocking; a blocking read would hold this thread.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Zero is the end of the output; any other read error is handled the same way.
        if (n <= 0) {
            onOutputEnded(generation);
            return;
        }
        for (auto& line : connection_->splitter.append(std::string_view(buffer, static_cast<size_t>(n))))
            connection_->unread.push_back(std::move(line));
        handleUnread(generation);
        // A reply may have led to the end of this connection (a shutdown, a kill).
        if (!connection_ || connection_->generation != generation) return;
    }
}

void EngineClient::handleUnread(int64_t generation) {
    // The connection is checked on every round, because handling a line can end it or lead to
    // another.
    while (connection_ && connection_->generation == generation && !connection_->parsing && !connection_->unread.empty()) {
        if (connection_->unread.front().size() < longLine) {
            // Taken out of the deque before it is handled, since handling may destroy the
            // connection that owns the deque.
            const std::string line = std::move(connection_->unread.front());
            connection_->unread.pop_front();
            receive(Incoming::classify(line));
            continue;
        }
        // Parsing a long reply (the language reference, a large result) would hold this thread,
        // and the window it serves, for as long as it takes: it is parsed on the thread pool, the
        // lines behind it waiting so that every reply keeps its place.
        connection_->parsing = true;
        std::string line = std::move(connection_->unread.front());
        connection_->unread.pop_front();
        auto* watcher = new QFutureWatcher<Incoming>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (!connection_ || connection_->generation != generation) return;  // that engine is gone
            connection_->parsing = false;
            receive(watcher->future().result());
            handleUnread(generation);
        });
        watcher->setFuture(QtConcurrent::run([line = std::move(line)] { return Incoming::classify(line); }));
        return;
    }
    // The end was put off while lines were unread; with the last one handled it can take its
    // course.
    if (connection_ && connection_->generation == generation && connection_->endDue && !connection_->parsing &&
        connection_->unread.empty())
        onOutputEnded(generation);
}

void EngineClient::receive(const Incoming& line) {
    switch (line.kind) {
        case Incoming::Kind::unroutable:
            return;
        case Incoming::Kind::hello: {
            if (!connection_->awaitingHello) return;
            connection_->awaitingHello = false;
            const core::Hello& hello = *line.hello;
            if (!hello.isCompatible()) {
                // The incompatible engine is closed on purpose, so its end must not count as a
                // crash.
                stopping_ = true;
                connection_->input->close();
                finishLaunch(failurePtr(EngineError::incompatible(hello)));
                return;
            }
            hello_ = hello;
            if (lastStore_)
                reopen(*lastStore_);
            else
                finishLaunch(nullptr);
            return;
        }
        case Incoming::Kind::progress: {
            OutstandingPtr target;
            if (worker_ && worker_->id == line.id)
                target = worker_;
            else if (auto it = direct_.find(line.id); it != direct_.end())
                target = it->second;
            if (target && target->progress && !target->finished) target->progress->push(*line.progress);
            return;
        }
        case Incoming::Kind::response: {
            // Any successful answer breaks the run of crashes, except that of the automatic
            // reopening. Otherwise an engine that reopens its store and then crashes each time
            // would be relaunched without end, its count going back to zero on every launch.
            if (line.ok && !(reopening_ && *reopening_ == line.id)) consecutiveCrashes_ = 0;
            const bool isWorker = worker_ && worker_->id == line.id;
            const bool cancelRequested = isWorker && worker_->cancelRequested;
            Reply reply;
            if (line.ok) {
                reply.document = line.document;
            } else if (line.failure->code == core::EngineErrorCode::cancelled && cancelRequested) {
                reply.cancelled = true;
            } else if (line.failure->code == core::EngineErrorCode::cancelled && stopping_) {
                reply.error = failurePtr(EngineError::stopped());
            } else {
                // The engine drops its open data when the store's files changed or went away
                // under it: what was open is no longer known to be, and the next opening of that
                // store asks the engine again.
                if (line.failure->code == core::EngineErrorCode::storeError) openStore_.reset();
                reply.error = failurePtr(EngineError::failure(*line.failure));
            }
            if (isWorker) {
                // The slot is emptied before finish(), so a request made from the callback can
                // take it at once; sendNextJob then finds it occupied and does nothing.
                OutstandingPtr done = std::move(worker_);
                worker_.reset();
                finish(done, std::move(reply));
                sendNextJob();
                return;
            }
            auto it = direct_.find(line.id);
            if (it == direct_.end()) return;  // nobody waits for it
            OutstandingPtr done = it->second;
            direct_.erase(it);
            finish(done, std::move(reply));
            // A passed read that has been answered may free a waiting open.
            if (done->passed) sendNextJob();
            return;
        }
    }
}

void EngineClient::onExitPoll(int64_t generation) {
    if (!connection_ || connection_->generation != generation || connection_->outputEnded) return;
    if (connection_->process->isRunning()) {
        connection_->exitedPolls = 0;
        return;
    }
    // The process has exited but its output is still open (something it started holds it):
    // after half a second, treat the output as ended.
    if (++connection_->exitedPolls >= 5) onOutputEnded(generation);
}

void EngineClient::onOutputEnded(int64_t generation) {
    if (!connection_ || connection_->generation != generation || connection_->outputEnded) return;
    if (connection_->parsing || !connection_->unread.empty()) {
        // The lines read before the end are handled first.
        connection_->endDue = true;
        connection_->notifier->setEnabled(false);
        return;
    }
    connection_->outputEnded = true;
    connection_->notifier->setEnabled(false);
    connection_->exitPoll->stop();
    awaitExit(generation, 0);
}

void EngineClient::awaitExit(int64_t generation, int sleeps) {
    if (!connection_ || connection_->generation != generation) return;
    // Wait at most 50 × 10 ms for the process to exit after its output ended.
    if (connection_->process->isRunning() && sleeps < 50) {
        QTimer::singleShot(10, this, [this, generation, sleeps] { awaitExit(generation, sleeps + 1); });
        return;
    }
    endConnection();
}

void EngineClient::endConnection() {
    // The member is emptied first, so a request made from the callbacks below sees no connection
    // and asks for a new launch.
    std::unique_ptr<Connection> connection = std::move(connection_);
    connection_.reset();
    openStore_.reset();
    // The delayed kill holds this shared pointer, as it may run long after the connection is
    // destroyed.
    std::shared_ptr<EngineProcess> process = connection->process;
    std::optional<EngineProcess::Exit> exit = process->exit();
    if (!exit) {
        process->terminate();
        // One that ignores SIGTERM is killed a little later.
        QTimer::singleShot(2000, [process] { process->kill(); });
    }
    connection->input->close();

    std::string tail = connection->logged ? log_.tail(connection->logOffset) : std::string();
    std::exception_ptr error;
    bool becameUnavailable = false;
    if (stopping_) {
        error = failurePtr(EngineError::stopped());
    } else {
        // Equality makes the signal fire once, at the crash that reaches the limit.
        becameUnavailable = ++consecutiveCrashes_ == maxConsecutiveCrashes;
        EngineCrash crash;
        if (exit) {
            crash.status = exit->status;
            crash.signal = exit->signal;
        }
        crash.logTail = tail;
        lastCrash_ = crash;
        error = failurePtr(EngineError::crashed(crash));
    }

    // Everything that waits on this engine fails: direct requests, the worker, the queue.
    std::vector<OutstandingPtr> waiting;
    // Copied out before any is finished, because a callback may submit or cancel requests and so
    // change these containers while they are being walked.
    for (auto& [id, r] : direct_) waiting.push_back(r);
    if (worker_) waiting.push_back(worker_);
    for (auto& r : queue_) waiting.push_back(r);
    direct_.clear();
    worker_.reset();
    queue_.clear();
    // Settled before the callbacks run, since one of them may set launching_ again for the next
    // engine.
    const bool helloPending = connection->awaitingHello && launching_;
    for (auto& r : waiting) finish(r, Reply{nullptr, error, false});
    if (helloPending) finishLaunch(error);

    // Cleared only after the callbacks, as finishLaunch reads it to choose between "stopped" and
    // "crashed". A relaunch they ask for runs from the event loop and so starts with the flag
    // already down.
    stopping_ = false;
    auto waiters = std::move(stopWaiters_);
    stopWaiters_.clear();
    for (auto& p : waiters) p->finish();
    if (becameUnavailable) emit availabilityChanged();
}

}  // namespace qm::kit
