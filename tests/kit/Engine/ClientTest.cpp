// The engine client against the real `qlm serve`.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/types.h>

#include "tests/kit/Engine/EngineTestSupport.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Runs a client against the real engine through its whole life: launch and greeting, one job at a
// time with direct requests passing it, cancelling, shutdown, crash and relaunch. A long
// debug.sleep keeps the engine's worker busy; a test waits with runs() until that job has been
// written and only then cancels, kills or shuts down, so that it meets a running job and not a
// queued one. Any request launches the engine when none is running, so start() is rarely needed.
// Results arrive through the event loop, which the waiting helpers keep turning.
core::Json sleepParams(int64_t ms) {
    core::Json p = core::Json::object();
    p["ms"] = ms;
    return p;
}

// Waits until the client has written `method` as its worker job.
bool runs(EngineClient& client, const char* method) {
    // With no job running there is nothing equal to the name, so an idle client just keeps this
    // waiting, up to the default 30 s.
    return spinUntil([&] { return client.currentJob() == QString(method); });
}

}  // namespace

// Each test gets a fixture object of its own, and with it a new temporary home, so log contents
// and launch counts start from nothing.
class Client : public EngineTest {};

TEST_F(Client, StartsGreetsAndWritesTheLaunchLine) {
    auto client = realClient();
    // Making a client launches nothing; the process appears with start() or the first request.
    EXPECT_TRUE(client->isIdle());
    EXPECT_FALSE(client->processIdentifier());
    auto started = client->start();
    ASSERT_TRUE(waitFor(started));
    core::Hello hello = started.result();
    EXPECT_EQ(hello.engine, "0.1.0");
    EXPECT_EQ(hello.protocolVersions, (core::VersionRange{1, 1}));
    EXPECT_EQ(hello.languageVersions, (core::VersionRange{1, 1}));
    EXPECT_EQ(client->hello(), hello);
    EXPECT_TRUE(client->processIdentifier());

    // Asks the engine that is already running, so the log still begins with launch 1.
    auto again = client->requestHello();
    ASSERT_TRUE(waitFor(again));
    EXPECT_EQ(again.result(), hello);
    EXPECT_EQ(readText(logPath()).rfind("--- qlm serve, launch 1, ", 0), 0u);
    stop(*client);
    EXPECT_FALSE(client->processIdentifier());
    EXPECT_EQ(client->hello(), hello);  // kept after the engine ended
}

TEST_F(Client, AnswersDirectRequestsWhileAJobRuns) {
    auto client = realClient();
    auto sleep = client->debugSleep(30000);
    auto queuedBehind = client->debugSleep(10);
    ASSERT_TRUE(runs(*client, "debug.sleep"));
    // The count covers waiting jobs only: of the two sleeps one is running, which leaves 1.
    EXPECT_EQ(client->queuedJobs(), 1);
    auto hello = client->requestHello();
    ASSERT_TRUE(waitFor(hello));
    EXPECT_EQ(hello.result().engine, "0.1.0");
    // Shows that the greeting overtook the job: queued behind the 30 s sleep, it could not have
    // been answered while that sleep was unfinished.
    EXPECT_FALSE(sleep.isFinished());

    sleep.cancel();
    ASSERT_TRUE(waitFor(queuedBehind));  // the next job goes once the cancelled one has ended
    EXPECT_EQ(queuedBehind.result(), 10);
    EXPECT_TRUE(endedCancelled(sleep));
    ASSERT_TRUE(spinUntil([&] { return client->isIdle(); }));
    stop(*client);
}

TEST_F(Client, CancelsTheRunningJobAndDropsAQueuedOne) {
    auto client = realClient();
    auto running = client->job<core::Json>("debug.sleep", sleepParams(30000));
    auto queued = client->job<core::Json>("debug.sleep", sleepParams(30000));
    ASSERT_TRUE(runs(*client, "debug.sleep"));
    ASSERT_EQ(client->queuedJobs(), 1);

    queued.cancel();
    ASSERT_TRUE(waitFor(queued.task));
    EXPECT_TRUE(endedCancelled(queued.task));
    EXPECT_TRUE(queued.progress->isEnded());
    // A job that is still waiting is simply taken out of the queue. The running one must not
    // notice, so its task is checked as unfinished next.
    EXPECT_EQ(client->queuedJobs(), 0);
    EXPECT_FALSE(running.task.isFinished());

    running.cancel();  // sends "cancel"; the engine answers CANCELLED
    ASSERT_TRUE(waitFor(running.task));
    EXPECT_TRUE(endedCancelled(running.task));
    EXPECT_TRUE(running.progress->isEnded());
    // Polled, so that the test does not depend on the task's end and the client's own bookkeeping
    // falling in the same turn of the event loop.
    ASSERT_TRUE(spinUntil([&] { return client->isIdle(); }));
    EXPECT_FALSE(client->currentJob());
    // The engine is still there and well.
    auto hello = client->requestHello();
    ASSERT_TRUE(waitFor(hello));
    EXPECT_EQ(hello.result().engine, "0.1.0");
    stop(*client);
}

TEST_F(Client, DeliversProgressInOrder) {
    auto client = realClient();
    auto job = client->job<core::Json>("debug.sleep", sleepParams(200));
    std::vector<int64_t> seen;
    // Connected before the event loop turns again, so the slot misses no report; the count of 20
    // at the end confirms it against the list the job keeps itself.
    QObject::connect(job.progress.get(), &JobProgress::progressed,
                     [&](const core::RunProgress& p) { seen.push_back(p.done); });
    ASSERT_TRUE(waitFor(job.task));
    EXPECT_EQ(job.task.result()["slept_ms"], 200);
    ASSERT_EQ(job.progress->received().size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        // A sleep of 200 ms brings 20 reports, counted from 1: the entry at index 0 says 1 of 20,
        // the one at index 19 says 20 of 20.
        EXPECT_EQ(job.progress->received()[i].done, static_cast<int64_t>(i + 1));
        EXPECT_EQ(job.progress->received()[i].total, 20);
    }
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_TRUE(job.progress->isEnded());
    stop(*client);
}

TEST_F(Client, ShutdownFailsEveryWaitingRequest) {
    auto client = realClient();
    auto running = client->job<core::Json>("debug.sleep", sleepParams(30000));
    auto queued = client->debugSleep(30000);
    ASSERT_TRUE(runs(*client, "debug.sleep"));
    auto done = client->shutdown();
    ASSERT_TRUE(waitFor(done));
    // One request was already with the engine and the other still in the queue; shutdown must fail
    // both in the same way, as stopped and not as crashed.
    for (auto error : {engineErrorOf(running.task), engineErrorOf(queued)}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), EngineError::Kind::stopped);
        EXPECT_EQ(std::string(error->what()), "The engine was shut down.");
    }
    EXPECT_TRUE(running.progress->isEnded());
    // An end the client asked for is no crash, so it brings the client no nearer to refusing a
    // launch.
    EXPECT_EQ(client->consecutiveCrashes(), 0);
    EXPECT_FALSE(client->processIdentifier());
    EXPECT_TRUE(client->isIdle());

    // Usable again afterwards, without a reopen.
    auto hello = client->requestHello();
    ASSERT_TRUE(waitFor(hello));
    // The generation counts launches: the first ended with the shutdown, and this request started
    // the second.
    EXPECT_EQ(client->generation(), 2);
    stop(*client);
}

TEST_F(Client, ACrashFailsTheJobWithItsLogTailAndTheNextRequestRelaunches) {
    auto client = realClient();
    // Only remembered, not opened: this gives the relaunch below a store to reopen.
    client->rememberOpenedStore("/data/store one", std::nullopt, std::nullopt);
    auto job = client->job<core::Json>("debug.sleep", sleepParams(30000));
    ASSERT_TRUE(runs(*client, "debug.sleep"));
    ::kill(static_cast<pid_t>(*client->processIdentifier()), SIGSEGV);

    auto error = engineErrorOf(job.task);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::crashed);
    EXPECT_EQ(std::string(error->what()), "The engine was stopped by signal 11.");
    // The failure reason is the end of the engine's log, here with the panic text written as it
    // went down.
    ASSERT_TRUE(error->failureReason());
    EXPECT_NE(error->failureReason()->find("panicked at"), std::string::npos) << *error->failureReason();
    EXPECT_TRUE(job.progress->isEnded());
    EXPECT_EQ(client->consecutiveCrashes(), 1);

    // The next request launches again (and reopens the last store first; this engine has no
    // data methods yet, so the reopen fails quietly and nothing is open).
    auto hello = client->requestHello();
    ASSERT_TRUE(waitFor(hello));
    EXPECT_EQ(hello.result().engine, "0.1.0");
    EXPECT_EQ(client->generation(), 2);
    EXPECT_FALSE(client->openStore());
    // The answered request set the count back from 1 to 0.
    EXPECT_EQ(client->consecutiveCrashes(), 0);
    std::string log = readText(logPath());
    EXPECT_NE(log.find("--- qlm serve, launch 2, "), std::string::npos);
    // Both launches write to the same log, so the order proves that the panic text belongs to the
    // first one and that the relaunch kept it.
    EXPECT_LT(log.find("panicked at"), log.find("--- qlm serve, launch 2, "));
    stop(*client);
}

TEST_F(Client, ThreeCrashesInARowRefuseUntilStart) {
    auto client = realClient();
    // Each round's request launches the engine again. A launch by itself does not reset the crash
    // count, or it would never climb to 3.
    for (int i = 0; i < 3; ++i) {
        auto sleep = client->debugSleep(30000);
        ASSERT_TRUE(runs(*client, "debug.sleep"));
        ::kill(static_cast<pid_t>(*client->processIdentifier()), SIGKILL);
        auto error = engineErrorOf(sleep);
        ASSERT_TRUE(error);
        EXPECT_EQ(std::string(error->what()), "The engine was stopped by signal 9.");
    }
    EXPECT_EQ(client->consecutiveCrashes(), 3);
    // With three crashes in a row a plain request no longer launches anything. It fails at once as
    // unavailable, and its message repeats how the engine last ended.
    auto refused = client->requestHello();
    auto error = engineErrorOf(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::unavailable);
    EXPECT_EQ(std::string(error->what()),
              "The engine keeps stopping, so it was not restarted. The engine was stopped by signal 9.");
    EXPECT_EQ(countOf(readText(logPath()), "--- qlm serve, launch "), 3);  // nothing launched

    // An explicit start() gets past the refusal. Three crashed launches and this one make
    // generation 4.
    auto started = client->start();
    ASSERT_TRUE(waitFor(started));
    EXPECT_EQ(started.result().engine, "0.1.0");
    EXPECT_EQ(client->generation(), 4);
    stop(*client);
}

TEST_F(Client, WritingToAGoneEngineFailsTheRequestNotTheApplication) {
    auto client = realClient();
    ASSERT_TRUE(waitFor(client->start()));
    ::kill(static_cast<pid_t>(*client->processIdentifier()), SIGKILL);
    // Requests written before the client has seen the end: writes to a closed pipe.
    std::vector<QFuture<core::Hello>> requests;
    // The loop makes all 50 requests without turning the event loop, so the client can't learn of
    // the exit in between. Writing to a pipe with no reader raises SIGPIPE, which by default ends
    // the process, so getting past this line is already part of the test.
    for (int i = 0; i < 50; ++i) requests.push_back(client->requestHello());
    for (auto& r : requests) {
        auto error = engineErrorOf(r);
        // Success is accepted as well, since which requests fail depends on timing; an error,
        // though, must be the crash.
        if (error) {
            EXPECT_EQ(error->kind(), EngineError::Kind::crashed);
        }
    }
    ASSERT_TRUE(spinUntil([&] { return !client->processIdentifier() || client->isIdle(); }));
    stop(*client);
}

TEST_F(Client, AMissingExecutableFailsBothWaitingRequestsWithOneLaunch) {
    EngineClient client(home_.path() + "/no/qlm", logPath());
    auto a = client.requestHello();
    auto b = client.debugSleep(1);
    // Both requests were made before the event loop first ran, so they wait for the same launch
    // and share its failure.
    auto ea = engineErrorOf(a), eb = engineErrorOf(b);
    ASSERT_TRUE(ea && eb);
    EXPECT_EQ(ea->kind(), EngineError::Kind::launchFailed);
    std::string expected = "The engine could not be launched: " + (home_.path() + "/no/qlm").toStdString() + ": ";
    // Only the beginning is compared, because the system's own reason follows the path.
    EXPECT_EQ(std::string(ea->what()).rfind(expected, 0), 0u) << ea->what();
    EXPECT_EQ(std::string(ea->what()), std::string(eb->what()));
    // The launch line is written even when the program can't be started, which makes it a count of
    // attempts.
    EXPECT_EQ(countOf(readText(logPath()), "--- qlm serve, launch "), 1);
}

TEST_F(Client, UnknownMethodsAndCancelledDirectRequests) {
    auto client = realClient();
    auto unknown = client->call<core::Json>("run.nowhere", core::Json::object(), Route::queuedCancellable);
    auto error = engineErrorOf(unknown);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), core::EngineErrorCode::unknownMethod);
    EXPECT_NE(std::string(error->what()).find("“run.nowhere”"), std::string::npos);

    // NaN has no form in JSON, so encoding the request fails. The future then holds a
    // JsonEncodeError and not an EngineError; engineErrorOf would return nothing for it, so the
    // exception is caught directly.
    auto bad = client->call<core::Json>("debug.sleep", core::Json{{"ms", std::nan("")}}, Route::queued);
    ASSERT_TRUE(waitFor(bad));
    EXPECT_THROW(bad.waitForFinished(), core::JsonEncodeError);
    stop(*client);
}

// A log that can't be opened (its folder is a file here, as good as a full or read-only home
// folder) leaves the engine working: it starts, answers, crashes and starts again, and the reason
// is told once, not at every launch.
TEST_F(Client, ALogThatCantBeOpenedIsToldOnceAndTheEngineStillWorks) {
    { std::ofstream(home_.path().toStdString() + "/Logs") << "a file where the folder would be"; }
    auto client = realClient();
    int told = 0;
    // Connected before start(), because the problem is first met at the launch.
    QObject::connect(client.get(), &EngineClient::logProblemChanged, [&] { ++told; });
    auto started = client->start();
    ASSERT_TRUE(waitFor(started));
    EXPECT_EQ(started.result().engine, "0.1.0");
    ASSERT_TRUE(client->logProblem());
    EXPECT_EQ(client->logProblem()->rfind("The engine runs without its log: cannot open the engine log " +
                                              logPath().toStdString() + ": ",
                                          0),
              0u)
        << *client->logProblem();
    EXPECT_EQ(told, 1);

    auto job = client->job<core::Json>("debug.sleep", sleepParams(30000));
    ASSERT_TRUE(runs(*client, "debug.sleep"));
    ::kill(static_cast<pid_t>(*client->processIdentifier()), SIGSEGV);
    auto error = engineErrorOf(job.task);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::crashed);
    EXPECT_FALSE(error->failureReason());  // no log, no tail

    auto hello = client->requestHello();
    ASSERT_TRUE(waitFor(hello));
    EXPECT_EQ(client->generation(), 2);
    // The second launch met the same problem and stayed silent: the count is still 1.
    EXPECT_EQ(told, 1);
    stop(*client);
}
