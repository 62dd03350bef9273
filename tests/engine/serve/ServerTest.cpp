// The protocol server in process, with methods of the test's own, over a pair of pipes.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "core/json/JsonError.h"
#include "core/protocol/Incoming.h"
#include "engine/serve/ProtocolMethods.h"
#include "engine/serve/Server.h"
#include "engine/serve/ServeMethods.h"
#include "engine/serve/Version.h"

using namespace qm;
using namespace qm::engine;
using core::Incoming;
using core::Json;

namespace {

// A running server: write request lines, read reply lines (each read waits at most 10 s).
class Running {
public:
    // The server reads requests from toServer_[0] and writes replies to fromServer_[1]; the test
    // holds the opposite ends. run() blocks, so it gets a thread of its own, started last because
    // the lambda uses server_.
    explicit Running(const MethodRegistry& registry) {
        if (::pipe2(toServer_, O_CLOEXEC) != 0 || ::pipe2(fromServer_, O_CLOEXEC) != 0) std::abort();
        server_ = std::make_unique<Server>(registry, engineHello(), toServer_[0], fromServer_[1]);
        thread_ = std::thread([this] { stopped_ = server_->run(); });
    }
    // The order matters: closing the input first lets run() see the end of its requests and
    // return, otherwise the join would wait on a server still reading. The ends the server uses
    // are closed only after its thread is gone. joinable() is false when the test has already
    // called join().
    ~Running() {
        closeInput();
        if (thread_.joinable()) thread_.join();
        ::close(toServer_[0]);
        ::close(fromServer_[0]);
        ::close(fromServer_[1]);
    }
    // The newline ends the request, so the line itself must hold none. A short write counts as a
    // failure, but the ASSERT leaves only this method and the calling test carries on.
    void send(const std::string& line) {
        std::string l = line + "\n";
        ASSERT_EQ(::write(toServer_[1], l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    void closeInput() {
        if (toServer_[1] >= 0) ::close(toServer_[1]);
        // The -1 makes a second call do nothing. A test may close the input itself and the
        // destructor calls this again; closing the old number twice could hit a descriptor opened
        // in between.
        toServer_[1] = -1;
    }
    // The next line, or "" after 10 s without one.
    std::string line() {
        // One read may bring several lines or part of one, so what follows the newline stays in
        // buffer_. After reading "a\nb\nc" the calls return "a", then "b" without polling, and "c"
        // waits until its newline arrives.
        for (;;) {
            auto lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                std::string l = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                return l;
            }
            pollfd p{fromServer_[0], POLLIN, 0};
            // The wait starts afresh after each read, so a line arriving in pieces may take longer
            // than 10 s in all. A poll error, a read error and the end of the stream give "" as
            // well.
            if (::poll(&p, 1, 10000) <= 0) return "";
            char buf[4096];
            ssize_t n = ::read(fromServer_[0], buf, sizeof buf);
            if (n <= 0) return "";
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    Incoming next() { return Incoming::classify(line()); }
    // Waits for run() to return and passes on its result. Call it once, after closeInput(): a
    // second join of the same thread would throw. Joining before reading is what lets stopped_ be
    // a plain bool, though another thread wrote it.
    bool join() {
        thread_.join();
        return stopped_;
    }

private:
    int toServer_[2]{-1, -1};
    int fromServer_[2]{-1, -1};
    std::unique_ptr<Server> server_;
    std::thread thread_;
    bool stopped_ = false;
    std::string buffer_;
};

// The pieces are pasted in without escaping, so `params` must already be JSON text and the id and
// method free of quotes. request("1", "hello") gives
// {"v":1,"id":"1","method":"hello","params":{}}.
std::string request(const std::string& id, const std::string& method, const std::string& params = "{}") {
    return R"({"v":1,"id":")" + id + R"(","method":")" + method + R"(","params":)" + params + "}";
}

// Waits until cancelled; reports how far it got.
Json blockUntilCancelled(const core::JsonIn&, RequestContext& context) {
    // 1000 rounds of 10 ms bound the wait to about 10 s, so a cancel that never arrives ends in an
    // ordinary empty result instead of a hang. A cancel is noticed at the next round, within about
    // 10 ms.
    for (int i = 0; i < 1000; ++i) {
        context.throwIfCancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Json::object();
}

// The two queued methods let a test hold the queue with one job and watch another wait behind it.
// "run" is not among the names added here, and the refusal test relies on it being unknown.
MethodRegistry testRegistry() {
    MethodRegistry r;
    registerProtocolMethods(r);
    r.registerMethod("test.block", Lane::queued, blockUntilCancelled);
    r.registerMethod("test.echo", Lane::queued, [](const core::JsonIn& params, RequestContext&) { return params.json(); });
    r.registerMethod("test.fail", Lane::direct, [](const core::JsonIn& params, RequestContext&) -> Json {
        std::string how = params.object().required<std::string>("how");
        if (how == "serve") throw ServeError(core::EngineErrorCode::notFound, "No run folder at /x.", Json{{"rows", 3}});
        if (how == "std") throw std::runtime_error("disk on fire");
        // The handler itself succeeds here; JSON has no NaN, so the trouble only comes up when the
        // reply is written.
        if (how == "nan") return Json(std::nan(""));
        return Json::object();
    });
    return r;
}

}  // namespace

// The greeting comes before any request is sent, and the reply to "hello" must carry the same
// content.
TEST(Server, GreetsFirstAndAnswersHello) {
    auto registry = testRegistry();
    Running s(registry);
    Incoming hello = s.next();
    ASSERT_EQ(hello.kind, Incoming::Kind::hello);
    EXPECT_EQ(*hello.hello, engineHello());
    EXPECT_TRUE(hello.hello->isCompatible());

    s.send(request("1", "hello"));
    Incoming reply = s.next();
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.id, "1");
    EXPECT_EQ(core::readResult<core::Hello>(*reply.document), engineHello());
}

// All the lines go to one server, so each case also shows that it still answers after the refusals
// before it. An id is echoed only when it was readable as a string: the numeric 7 gets a reply
// with no id at all.
TEST(Server, RefusesBadLinesWithTheReason) {
    auto registry = testRegistry();
    Running s(registry);
    s.next();
    struct Case {
        std::string line;
        std::optional<std::string> id;
        std::string code;
        std::string messagePart;
    } cases[] = {
        {"not json", std::nullopt, "BAD_REQUEST", "not JSON"},
        {"[1,2]", std::nullopt, "BAD_REQUEST", "JSON object"},
        {R"({"v":1,"id":7,"method":"hello","params":{}})", std::nullopt, "BAD_REQUEST", "\"id\" must be a string"},
        {R"({"v":2,"id":"2","method":"hello","params":{}})", "2", "UNSUPPORTED_VERSION", "version 2"},
        {R"({"v":1,"id":"3","params":{}})", "3", "BAD_REQUEST", "no \"method\""},
        {R"({"v":1,"id":"4","method":"hello","params":[1]})", "4", "BAD_REQUEST", "must be a JSON object"},
        {request("5", "run"), "5", "UNKNOWN_METHOD", "“run”"},
        {request("6", "debug.sleep", R"({"ms":"soon"})"), "6", "BAD_REQUEST", "params.ms"},
        {request("7", "debug.sleep", R"({})"), "7", "BAD_REQUEST", "missing key `ms`"},
        {request("8", "test.fail", R"({"how":"std"})"), "8", "INTERNAL", "disk on fire"},
        {request("9", "test.fail", R"({"how":"nan"})"), "9", "INTERNAL", "could not be written"},
    };
    for (const auto& c : cases) {
        s.send(c.line);
        std::string text = s.line();
        Json reply = core::parseJson(text);
        EXPECT_EQ(reply["ok"], false) << c.line;
        EXPECT_EQ(reply["error"]["code"], c.code) << c.line;
        EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.messagePart), std::string::npos)
            << c.line << " -> " << text;
        if (c.id)
            EXPECT_EQ(reply["id"], *c.id) << c.line;
        else
            EXPECT_FALSE(reply.contains("id")) << c.line;
    }
}

TEST(Server, HandlerFailureKeepsCodeAndDetails) {
    auto registry = testRegistry();
    Running s(registry);
    s.next();
    s.send(request("1", "test.fail", R"({"how":"serve"})"));
    // The whole line is compared, so the order of the keys is fixed here too, along with the code
    // and details the handler threw.
    EXPECT_EQ(s.line(), R"({"id":"1","ok":false,"error":{"code":"NOT_FOUND","message":"No run folder at /x.","details":{"rows":3}}})");
}

TEST(Server, AnswersDirectRequestsWhileAJobRunsAndCancelsIt) {
    auto registry = testRegistry();
    Running s(registry);
    s.next();
    s.send(request("1", "test.block"));
    s.send(request("2", "test.echo", R"({"n":2})"));  // queued behind the job
    // "hello" is in the direct lane, so its answer must come first although it was sent last.
    s.send(request("3", "hello"));
    Incoming hello = s.next();
    ASSERT_TRUE(hello.isSuccess());
    EXPECT_EQ(hello.id, "3");

    s.send(request("4", "cancel", R"({"target":"1"})"));
    // The cancel's own answer and the job's CANCELLED come in either order; then the queued echo.
    std::map<std::string, Incoming> replies;
    for (int i = 0; i < 3; ++i) {
        Incoming r = s.next();
        ASSERT_EQ(r.kind, Incoming::Kind::response);
        // Replies are filed by id because their order may vary. The count check below comes before
        // replies["1"], since operator[] would quietly insert an empty entry for a missing id.
        replies[r.id] = r;
    }
    ASSERT_EQ(replies.count("1"), 1u);
    ASSERT_FALSE(replies["1"].ok);
    EXPECT_EQ(replies["1"].failure->code, core::EngineErrorCode::cancelled);
    EXPECT_TRUE(replies["4"].ok);
    ASSERT_TRUE(replies["2"].ok);
    EXPECT_EQ((*replies["2"].document)["result"]["n"], 2);
}

TEST(Server, QueuedJobsRunInArrivalOrderAndAQueuedOneCanBeCancelled) {
    auto registry = testRegistry();
    Running s(registry);
    s.next();
    s.send(request("1", "test.block"));
    s.send(request("2", "test.echo", R"({"n":2})"));
    s.send(request("3", "test.echo", R"({"n":3})"));
    s.send(request("4", "cancel", R"({"target":"2"})"));
    // Request 2 had not started: it is answered CANCELLED at once, before the cancel's answer.
    Incoming first = s.next();
    EXPECT_EQ(first.id, "2");
    ASSERT_FALSE(first.ok);
    EXPECT_EQ(first.failure->code, core::EngineErrorCode::cancelled);
    Incoming cancelReply = s.next();
    EXPECT_EQ(cancelReply.id, "4");
    EXPECT_EQ((*cancelReply.document)["result"]["found"], true);

    // Job 1 still holds the queue until this cancel, so request 3 can't have been answered yet.
    // The three replies left are those of 1, 3 and 5.
    s.send(request("5", "cancel", R"({"target":"1"})"));
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) order.push_back(s.next().id);
    // The job ends (CANCELLED) before the next queued request is answered.
    auto pos = [&](const std::string& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_LT(pos("1"), pos("3"));
    // A missing id gives position 3, the size of `order`, so this only checks that the cancel was
    // answered; it may come anywhere. With the order 5, 1, 3 the positions of 1 and 3 are 1 and 2,
    // which passes the check above.
    EXPECT_LT(pos("5"), 3);

    // Cancelling an id the server doesn't know is not an error: the answer is ok, with found
    // false.
    s.send(request("6", "cancel", R"({"target":"77"})"));
    Incoming unknown = s.next();
    ASSERT_TRUE(unknown.ok);
    EXPECT_EQ((*unknown.document)["result"]["found"], false);
}

TEST(Server, ProgressOfDebugSleepComesInOrderBeforeItsResult) {
    auto registry = testRegistry();
    Running s(registry);
    s.next();
    s.send(request("1", "debug.sleep", R"({"ms":50})"));
    int64_t expected = 1;
    for (;;) {
        Incoming r = s.next();
        ASSERT_NE(r.kind, Incoming::Kind::unroutable);
        if (r.kind == Incoming::Kind::response) {
            ASSERT_TRUE(r.ok);
            EXPECT_EQ((*r.document)["result"]["slept_ms"], 50);
            break;
        }
        ASSERT_EQ(r.kind, Incoming::Kind::progress);
        // The counter both checks the order and counts the steps: done must run 1, 2, 3, 4, 5 with
        // no gap or repeat, which leaves `expected` at 6 after the loop.
        EXPECT_EQ(r.progress->done, expected++);
        EXPECT_EQ(r.progress->total, 5);
        EXPECT_EQ(r.progress->phase, core::RunPhase::simulate);
    }
    EXPECT_EQ(expected, 6);
}

TEST(Server, EndOfInputStopsTheRunningJob) {
    auto registry = testRegistry();
    Running s(registry);
    s.next();
    s.send(request("1", "test.block"));
    s.send(request("2", "hello"));
    EXPECT_EQ(s.next().id, "2");  // the job is running by now or about to
    // Closes only the request side; the reply pipe stays open, so the server can still write while
    // it stops.
    s.closeInput();
    // test.block would run 10 s; the end of input cancels it and run() returns with all threads stopped.
    EXPECT_TRUE(s.join());
}

// The handlers passed here are never called; only the names matter. "hello" is refused because
// registerProtocolMethods() has already taken it, and "cancel" may not be registered either.
TEST(Server, RegistryRefusesDuplicatesAndCancel) {
    MethodRegistry r;
    registerProtocolMethods(r);
    EXPECT_THROW(r.registerMethod("hello", Lane::direct, [](const core::JsonIn&, RequestContext&) { return Json(); }),
                 std::logic_error);
    EXPECT_THROW(r.registerMethod("cancel", Lane::direct, [](const core::JsonIn&, RequestContext&) { return Json(); }),
                 std::logic_error);
    ASSERT_NE(r.find("debug.sleep"), nullptr);
    EXPECT_EQ(r.find("debug.sleep")->lane, Lane::queued);
    EXPECT_EQ(r.find("hello")->lane, Lane::direct);
}

// The greeting names the requests answered beside a running job; each must really be registered
// in the direct lane, or a client trusting the greeting would wait behind the job after all.
TEST(Server, GreetingListsOnlyMethodsOfTheDirectLane) {
    MethodRegistry r;
    registerAllMethods(r);
    const core::Hello hello = engineHello();
    // Compares the greeting with the list of concurrent methods by size; the loop below then looks
    // up each name. It checks one direction only: a direct method that the greeting leaves out
    // doesn't fail it.
    EXPECT_EQ(hello.concurrent.size(), std::size(kConcurrentMethods));
    EXPECT_TRUE(hello.servesConcurrently("data.bars"));
    EXPECT_FALSE(hello.servesConcurrently("data.open"));
    for (const auto& method : hello.concurrent) {
        const MethodInfo* info = r.find(method);
        ASSERT_NE(info, nullptr) << method;
        EXPECT_EQ(info->lane, Lane::direct) << method;
    }
}
