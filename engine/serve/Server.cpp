#include "engine/serve/Server.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <new>
#include <unistd.h>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "core/protocol/ReplyLine.h"
#include "engine/data/DataTypes.h"
#include "engine/data/MappedFile.h"
#include "engine/data/OpenStore.h"
#include "engine/serve/JobData.h"
#include "engine/serve/Panic.h"
#include "engine/serve/RequestPath.h"
#include "engine/serve/ServeError.h"
#include "engine/serve/Version.h"

namespace qm::engine {

using core::EngineErrorCode;
using core::EngineFailure;
using core::Json;
using core::ReplyLine;

namespace {

// A read of the open data that arrives while a store is being opened (or waits to be) runs after
// the open, in arrival order, as the queued lane would run it: it is answered beside a running job
// only when no change of store lies before it.
template <class InHand>
bool serverReadWaitsForOpen(const std::string& method, const InHand& inHand) {
    const bool read = std::any_of(std::begin(kConcurrentMethods), std::end(kConcurrentMethods),
                                  [&](const char* m) { return method == m; });
    if (!read) return false;
    return std::any_of(inHand.begin(), inHand.end(), [](const auto& r) { return r.second->line.method == "data.open"; });
}

}  // namespace

Server::Server(const MethodRegistry& registry, core::Hello hello, int inFd, int outFd, ServerOptions options)
    : registry_(registry), hello_(std::move(hello)), inFd_(inFd), out_(outFd), options_(options) {}

Server::~Server() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

bool Server::run() {
    out_.write(ReplyLine::hello(hello_));

    {
        std::lock_guard lock(mutex_);
        liveThreads_ = 1 + std::max(1, options_.directThreads);
    }
    threads_.emplace_back([this] { workerLoop(); });
    for (int i = 0; i < std::max(1, options_.directThreads); ++i) threads_.emplace_back([this] { directLoop(); });

    std::string buffer;
    size_t scanned = 0;  // bytes of `buffer` known to hold no line feed: a long line is scanned once
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(inFd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t start = 0;
        for (;;) {
            size_t lf = buffer.find('\n', std::max(start, scanned));
            if (lf == std::string::npos) break;
            handleLineSafely(std::string_view(buffer).substr(start, lf - start));
            start = lf + 1;
        }
        buffer.erase(0, start);
        scanned = buffer.size();
    }
    // A last request without its line feed is still a request.
    if (!buffer.empty()) handleLineSafely(buffer);

    // The input has ended: stop everything in hand and let the threads finish.
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [id, request] : inHand_) request->cancel->store(true);
        queued_.clear();
        direct_.clear();
        inHand_.clear();
    }
    wake_.notify_all();

    std::unique_lock lock(mutex_);
    bool allStopped = exited_.wait_for(lock, options_.stopGrace, [this] { return liveThreads_ == 0; });
    lock.unlock();
    if (allStopped) {
        for (auto& t : threads_) t.join();
    } else {
        for (auto& t : threads_) t.detach();
    }
    threads_.clear();
    return allStopped;
}

// Nothing a line holds may end the reader: whatever escapes its handling is answered as an
// internal error, and the next line is read.
void Server::handleLineSafely(std::string_view text) {
    try {
        handleLine(text);
    } catch (const std::bad_alloc&) {
        writeInternal(std::nullopt, "The engine ran out of memory while reading a request.");
    } catch (const std::exception& e) {
        writeInternal(std::nullopt, std::string("A request could not be handled: ") + e.what());
    } catch (...) {
        writeInternal(std::nullopt, "A request could not be handled.");
    }
}

void Server::writeInternal(const std::optional<std::string>& id, const std::string& message) noexcept {
    try {
        out_.write(ReplyLine::failure(id, EngineFailure{EngineErrorCode::internal, message, std::nullopt}));
    } catch (...) {
        // Out of memory even for the error line: nothing more can be said.
    }
}

void Server::handleLine(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.find_first_not_of(" \t") == std::string_view::npos) return;  // blank lines are skipped

    core::RequestLine line;
    try {
        line = core::RequestLine::parse(text);
    } catch (const core::RequestLineError& e) {
        out_.write(ReplyLine::failure(e.id(), EngineFailure{e.code(), e.what(), std::nullopt}));
        return;
    }

    if (line.method == "cancel") {
        answerCancel(line);
        return;
    }

    const MethodInfo* info = registry_.find(line.method);
    if (!info) {
        out_.write(ReplyLine::failure(
            line.id, EngineFailure{EngineErrorCode::unknownMethod,
                                   "This engine has no method “" + line.method + "”.", std::nullopt}));
        return;
    }

    auto request = std::make_shared<Request>();
    request->line = std::move(line);
    request->info = info;
    {
        std::lock_guard lock(mutex_);
        inHand_.emplace(request->line.id, request);
        if (info->lane == Lane::queued || serverReadWaitsForOpen(request->line.method, inHand_))
            queued_.push_back(request);
        else
            direct_.push_back(request);
    }
    wake_.notify_all();
}

void Server::answerCancel(const core::RequestLine& line) {
    auto target = line.params.find("target");
    if (target == line.params.end() || !target->is_string()) {
        out_.write(ReplyLine::failure(
            line.id, EngineFailure{EngineErrorCode::badRequest,
                                   "params: “target” must be the id of the request to cancel, as text.",
                                   std::nullopt}));
        return;
    }
    const std::string id = target->get<std::string>();

    bool found = false;
    std::vector<std::shared_ptr<Request>> dropped;  // queued and not yet started: answered here
    {
        std::lock_guard lock(mutex_);
        auto range = inHand_.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) {
            found = true;
            it->second->cancel->store(true);
            for (auto q = queued_.begin(); q != queued_.end(); ++q) {
                if (*q == it->second) {
                    dropped.push_back(*q);
                    queued_.erase(q);
                    break;
                }
            }
        }
        for (const auto& r : dropped) {
            for (auto it = inHand_.lower_bound(id); it != inHand_.end() && it->first == id; ++it) {
                if (it->second == r) {
                    inHand_.erase(it);
                    break;
                }
            }
        }
    }
    for (size_t i = 0; i < dropped.size(); ++i) out_.write(ReplyLine::failure(id, ServeError::cancelled().failure()));

    Json result = Json::object();
    result["target"] = id;
    result["found"] = found;
    out_.write(ReplyLine::success(line.id, result));
}

void Server::execute(const std::shared_ptr<Request>& request) {
    const auto& line = request->line;
    PanicScope scope(line.method, line.id);

    std::string reply;
    if (request->cancel->load()) {
        reply = ReplyLine::failure(line.id, ServeError::cancelled().failure());
    } else {
        RequestContext context(
            line.id, line.method, request->cancel,
            [this, id = line.id](const core::RunProgress& p) { out_.write(ReplyLine::progress(id, p)); }, state_);
        auto fail = [&](EngineErrorCode code, std::string message, std::optional<core::JSONValue> details = {}) {
            reply = ReplyLine::failure(line.id, EngineFailure{std::move(code), std::move(message), std::move(details)});
        };
        bool succeeded = false;
        std::optional<EngineState> ownData;  // the state of a request asked on data of its own
        try {
            checkRequestPaths(line.method, line.params);
            std::optional<JobData> asked;
            if (request->info->lane == Lane::queued && line.method != "data.open") asked = jobDataOf(line.params);
            if (asked) {
                // The open store failing to reopen matters only when it is the store asked on, which
                // storeForJob then opens anew, saying why it can't.
                try {
                    refreshOpenData();
                } catch (const data::DataError&) {
                }
                ownData.emplace(state_);
                ownData->set<data::OpenStore>(storeForJob(*asked, state_.get<data::OpenStore>()));
                context.useState(*ownData);
            } else if (line.method != "hello" && line.method != "data.open") {
                refreshOpenData();
            }
            // A job's store files are watched while it reads them: one written, touched or replaced
            // meanwhile may have shown it other data for a while, whatever it holds by the end.
            std::optional<data::MappedFile::JobWatch> watch;
            if (request->info->lane == Lane::queued && line.method.rfind("data.", 0) != 0)
                if (auto open = (ownData ? *ownData : state_).get<data::OpenStore>()) watch.emplace(open->store()->folder());
            Json result = request->info->handler(core::JsonIn(line.params, {"params"}), context);
            if (watch)
                if (const std::string moved = watch->movedFile(); !moved.empty())
                    throw data::DataError("STORE_ERROR", data::MappedFile::damagedSentence(moved));
            if (asked && result.is_object() && !result.contains("ran_on"))
                result["ran_on"] = jobDataNamed(*ownData->get<data::OpenStore>());
            reply = ReplyLine::success(line.id, result);
            succeeded = true;
        } catch (const ServeError& e) {
            reply = ReplyLine::failure(line.id, e.failure());
        } catch (const core::JsonError& e) {
            fail(EngineErrorCode::badRequest, "Bad params for “" + line.method + "”: " + core::describe(e));
        } catch (const core::JsonEncodeError& e) {
            fail(EngineErrorCode::internal, "The result of “" + line.method + "” could not be written: " + e.what());
        } catch (const data::CodedError& e) {
            // A coded failure that no method translated (a store file found damaged mid-run).
            if (e.code() == "CANCELLED") reply = ReplyLine::failure(line.id, ServeError::cancelled().failure());
            else fail(EngineErrorCode(e.code()), e.what(), e.details().is_null() ? std::nullopt : std::optional<core::JSONValue>(core::JSONValue(e.details())));
        } catch (const std::filesystem::filesystem_error& e) {
            fail(EngineErrorCode::engineError, core::fileSystemSentence(e));
        } catch (const core::PathRefused& e) {
            fail(EngineErrorCode::badRequest, e.what());
        } catch (const std::system_error& e) {
            fail(EngineErrorCode::engineError, std::string(e.what()) + ".");
        } catch (const std::bad_alloc&) {
            fail(EngineErrorCode::internal, "The engine ran out of memory while answering “" + line.method + "”.");
        } catch (const std::exception& e) {
            fail(EngineErrorCode::internal, e.what());
        } catch (...) {
            fail(EngineErrorCode::internal, "“" + line.method + "” failed with an unknown error.");
        }
        // A store file cut short under the engine reads as zeros from then on: no answer built on it
        // stands until the data is opened again.
        // Opening data that failed says itself what is wrong with the store it was given.
        if (line.method != "hello" && (succeeded || line.method != "data.open")) {
            const std::string damaged = data::MappedFile::damagedFile();
            if (!damaged.empty())
                fail(EngineErrorCode::storeError, data::MappedFile::damagedSentence(damaged));
        }
    }

    forget(line.id, request.get());
    out_.write(reply);
}

// A store file rewritten on disk since the data was opened (a sync tool, an editor, a second
// copy written over the first) is noticed before the next request: the store is opened again, so
// its files are compared with their checksums anew. When it can't be, the open data is dropped
// and the request fails saying why.
void Server::refreshOpenData() {
    auto open = state_.get<data::OpenStore>();
    if (!open) return;
    std::shared_ptr<const data::OpenStore> fresh;
    try {
        fresh = data::OpenStore::current(open);
    } catch (const data::DataError&) {
        if (state_.get<data::OpenStore>() == open) state_.clear<data::OpenStore>();
        throw;
    }
    if (fresh != open && state_.get<data::OpenStore>() == open) state_.set<data::OpenStore>(fresh);
}

void Server::executeSafely(const std::shared_ptr<Request>& request) {
    try {
        execute(request);
    } catch (...) {
        // Only writing the answer itself can get here (out of memory): the request is still answered.
        forget(request->line.id, request.get());
        writeInternal(request->line.id, "The engine could not write the answer to “" + request->line.method + "”.");
    }
}

void Server::forget(const std::string& id, const Request* request) {
    std::lock_guard lock(mutex_);
    for (auto it = inHand_.lower_bound(id); it != inHand_.end() && it->first == id; ++it) {
        if (it->second.get() == request) {
            inHand_.erase(it);
            return;
        }
    }
}

void Server::workerLoop() {
    preparePanicStack();
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (stopping_) break;
            request = queued_.front();
            queued_.pop_front();
        }
        executeSafely(request);
    }
    threadExited();
}

void Server::directLoop() {
    preparePanicStack();
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !direct_.empty(); });
            if (stopping_) break;
            request = direct_.front();
            direct_.pop_front();
        }
        executeSafely(request);
    }
    threadExited();
}

void Server::threadExited() {
    {
        std::lock_guard lock(mutex_);
        --liveThreads_;
    }
    exited_.notify_all();
}

}  // namespace qm::engine
