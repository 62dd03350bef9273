// The engine client against a scripted engine that misbehaves.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/kit/Engine/EngineTestSupport.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

// Puts a shell script in the engine's place and checks what the client makes of bad greetings,
// broken or very long replies, sudden exits and a deaf process. The mode given to fakeClient
// reaches the script through its environment and picks how it behaves. What the client sent is
// read back from the log, so several tests count or compare request lines there after waiting for
// the reply. The store tests follow the remembered store and its lockbox across opens and
// relaunches.
class FakeEngine : public EngineTest {};

TEST_F(FakeEngine, AHelloNobodyCanTakeEndsTheLaunchAfterTheBound) {
    auto client = fakeClient("wrong_hello");
    // Set before start() so that it governs this launch. The 300 ms come back in the message as
    // 0.3 seconds.
    client->setHelloTimeout(std::chrono::milliseconds(300));
    auto started = client->start();
    auto error = engineErrorOf(started);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::launchFailed);
    EXPECT_EQ(std::string(error->what()),
              "The engine could not be launched: the engine did not greet within 0.3 seconds, so it was stopped.");
    // The error may arrive before the process is gone, so its end is waited for separately.
    ASSERT_TRUE(spinUntil([&] { return !client->processIdentifier(); }));
    // The client stopped this engine itself, so the launch fails without counting as a crash.
    EXPECT_EQ(client->consecutiveCrashes(), 0);
}

TEST_F(FakeEngine, AnIncompatibleEngineIsRefused) {
    auto client = fakeClient("incompatible");
    auto error = engineErrorOf(client->start());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::incompatible);
    // A range with different ends is written with a dash, as 2–3, and one with equal ends as the
    // single number 1.
    EXPECT_EQ(std::string(error->what()), "Engine fake-2 speaks protocol 2\u20133 and language 1; this app needs 1.");
    // The greeting of a refused engine is not kept, unlike that of an accepted one.
    EXPECT_FALSE(client->hello());
    // Its input was closed, so it ends; that is no crash.
    ASSERT_TRUE(spinUntil([&] { return !client->processIdentifier(); }));
    EXPECT_EQ(client->consecutiveCrashes(), 0);
}

TEST_F(FakeEngine, AReplyWithoutLineFeedIsLost) {
    auto client = fakeClient("no_newline");
    // No start() here: the call launches the script itself.
    auto reply = client->call<core::Json>("script.check", core::Json::object(), Route::direct);
    auto error = engineErrorOf(reply);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::crashed);
    // Only a whole line counts as a reply, so the text without its line feed is dropped when the
    // output ends. The request is then failed by the exit, and even status 0 is a crash when
    // nobody asked the engine to end.
    EXPECT_EQ(std::string(error->what()), "The engine exited with status 0.");
    EXPECT_EQ(client->consecutiveCrashes(), 1);
}

TEST_F(FakeEngine, GarbledLinesAndRepliesToUnknownIdsAreDropped) {
    for (const char* mode : {"garbled", "unknown_id"}) {
        auto client = fakeClient(mode);
        auto job = client->call<core::Json>("data.quality", core::Json::object(), Route::queued);
        ASSERT_TRUE(waitFor(job)) << mode;
        // Looked at before result(), which would throw if the future held an error.
        ASSERT_FALSE(engineErrorOf(job)) << mode;
        // The script puts the method's name into its result, which shows that the reply was
        // matched to the right request after the bad line was dropped.
        EXPECT_EQ(job.result()["method"], "data.quality") << mode;
        auto direct = client->call<core::Json>("script.check", core::Json::object(), Route::direct);
        ASSERT_TRUE(waitFor(direct)) << mode;
        EXPECT_EQ(direct.result()["method"], "script.check") << mode;
        stop(*client);
    }
}

TEST_F(FakeEngine, LongRepliesArriveWholeAndInTheirPlace) {
    // Replies too long to parse on the client's thread: each arrives whole, a short reply after
    // a long one too, and one the engine writes just before it exits is not lost.
    auto client = fakeClient("long_reply");
    auto first = client->call<core::Json>("script.check", core::Json::object(), Route::direct);
    // Sent while the first is still unanswered, so a mix-up between the long reply and the one
    // behind it would show in the method names.
    auto second = client->call<core::Json>("script.info", core::Json::object(), Route::direct);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    ASSERT_FALSE(engineErrorOf(first));
    ASSERT_FALSE(engineErrorOf(second));
    EXPECT_EQ(first.result()["method"], "script.check");
    EXPECT_EQ(first.result()["pad"].get<std::string>().size(), 100000u);
    EXPECT_EQ(second.result()["method"], "script.info");
    auto queued = client->call<core::Json>("data.quality", core::Json::object(), Route::queued);
    ASSERT_TRUE(waitFor(queued));
    EXPECT_EQ(queued.result()["method"], "data.quality");
    stop(*client);

    // This script exits by itself after replying, so there is no stop(). The reply must still be
    // delivered whole, although the process may be gone before it has been parsed.
    auto ending = fakeClient("long_exit");
    auto last = ending->call<core::Json>("reference", core::Json::object(), Route::direct);
    ASSERT_TRUE(waitFor(last));
    ASSERT_FALSE(engineErrorOf(last)) << engineErrorOf(last)->what();
    EXPECT_EQ(last.result()["method"], "reference");
    EXPECT_EQ(last.result()["pad"].get<std::string>().size(), 100000u);
    ASSERT_TRUE(spinUntil([&] { return !ending->processIdentifier(); }));
}

TEST_F(FakeEngine, AnEngineEndingBeforeItsHelloIsACrashWithTheLogTail) {
    auto client = fakeClient("noisy_exit");
    auto error = engineErrorOf(client->start());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::crashed);
    EXPECT_EQ(std::string(error->what()), "The engine exited with status 3.");
    ASSERT_TRUE(error->failureReason());
    const std::string tail = error->failureReason().value_or("");
    // The tail is held to 4096 bytes and cut at the front, so the last output, ending in 099,
    // survives. The launch line is the client's own and is left out.
    EXPECT_LE(tail.size(), 4096u);
    EXPECT_EQ(tail.substr(tail.size() - 3), "099");
    EXPECT_EQ(tail.find("--- qlm serve"), std::string::npos);
    EXPECT_EQ(client->consecutiveCrashes(), 1);
}

TEST_F(FakeEngine, ARelaunchReopensTheLastStoreWithItsLockboxAndTheReopenResetsNoCount) {
    auto client = fakeClient("store");
    core::LockboxRequest lockbox;
    lockbox.start = core::Day{2024, 1, 2};
    lockbox.embargoDays = 5;
    // Remembered before anything runs, so even the first launch has a store to reopen.
    client->rememberOpenedStore("/data/my store", lockbox, std::nullopt);
    ASSERT_TRUE(waitFor(client->start()));
    ASSERT_TRUE(client->openStore());  // the first launch reopens it too
    EXPECT_EQ(client->openStore()->store, "/data/my store");

    ::kill(static_cast<pid_t>(*client->processIdentifier()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return !client->processIdentifier(); }));
    EXPECT_EQ(client->consecutiveCrashes(), 1);
    // What is open belongs to the running engine and goes with it; the remembered store stays and
    // is used by the next launch.
    EXPECT_FALSE(client->openStore());

    // This engine fails every request but data.open: the count stays at 1 after the reopen.
    auto failed = client->call<core::Json>("data.quality", core::Json::object(), Route::queued);
    auto error = engineErrorOf(failed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), core::EngineErrorCode::noData);
    EXPECT_EQ(client->consecutiveCrashes(), 1);
    ASSERT_TRUE(client->openStore());
    EXPECT_EQ(client->openStore()->fingerprint, "f1");

    std::string log = readText(logPath());
    size_t second = log.find("--- qlm serve, launch 2");
    ASSERT_NE(second, std::string::npos);
    // The first launch sent a data.open too, so the search is limited to the log from launch 2
    // onwards.
    std::string reopen = log.substr(second);
    // Slashes travel escaped, so /data/my store is looked for as \/data\/my store.
    EXPECT_NE(reopen.find(R"("method":"data.open","params":{"store":"\/data\/my store","lockbox":{"start":"2024-01-02")"),
              std::string::npos)
        << reopen;
    // The reopen goes first, before the request that caused the launch.
    EXPECT_LT(reopen.find("data.open"), reopen.find("data.quality"));
    stop(*client);
}

TEST_F(FakeEngine, ShutdownOfAnEngineThatIgnoresItsInputIsBounded) {
    auto client = fakeClient("deaf");
    // The script ignores the closing of its input, so shutdown always runs into this bound; 300 ms
    // keep the test short.
    client->setShutdownTimeout(std::chrono::milliseconds(300));
    ASSERT_TRUE(waitFor(client->start()));
    auto waiting = client->call<core::Json>("script.check", core::Json::object(), Route::direct);
    auto done = client->shutdown();
    ASSERT_TRUE(waitFor(done));  // the engine was ended after the bound
    auto error = engineErrorOf(waiting);
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "The engine was shut down.");
    // Checked without polling: shutdown's future finishes only when the process is gone.
    EXPECT_FALSE(client->processIdentifier());
    EXPECT_EQ(client->consecutiveCrashes(), 0);
}

TEST_F(FakeEngine, OpeningAStoreRemembersItAndItsLockbox) {
    auto client = fakeClient("store");
    core::LockboxRequest lockbox;
    lockbox.start = core::Day{2023, 5, 1};
    auto opened = client->open("/stores/a", lockbox);
    ASSERT_TRUE(waitFor(opened));
    EXPECT_EQ(opened.result().store, "/stores/a");
    ASSERT_TRUE(client->openStore());
    EXPECT_EQ(client->openStore()->store, "/stores/a");
    EXPECT_EQ(client->lastStore(), QString("/stores/a"));

    auto tried = client->tryOpen("/stores/b", std::nullopt);
    ASSERT_TRUE(waitFor(tried));
    // tryOpen moves the remembered store on just as open does.
    EXPECT_EQ(client->lastStore(), QString("/stores/b"));

    // Lockboxes are remembered by store: the one for /stores/a is still known after /stores/b was
    // opened in between.
    auto again = client->open("/stores/a");  // with the lockbox remembered for it
    ASSERT_TRUE(waitFor(again));
    std::string log = readText(logPath());
    // Two matches, from the first and the third open; the third was given no lockbox and still
    // sent the remembered one.
    EXPECT_EQ(countOf(log, R"("store":"\/stores\/a","lockbox":{"start":"2023-05-01")"), 2) << log;
    // The brace right after the store's name shows that no lockbox was sent for /stores/b.
    EXPECT_EQ(countOf(log, R"("store":"\/stores\/b"})"), 1) << log;
    stop(*client);
}

TEST_F(FakeEngine, EnsureOpenSendsNothingWhenTheStoreIsOpenAsAsked) {
    auto client = fakeClient("store");
    core::LockboxRequest lockbox;
    lockbox.start = core::Day{2023, 5, 1};
    ASSERT_TRUE(waitFor(client->open("/stores/a", lockbox)));
    // Counts the opens that reached the script, so an unchanged number proves that ensureOpen
    // answered without asking the engine.
    auto opens = [&] { return countOf(readText(logPath()), R"("method":"data.open")"); };
    ASSERT_EQ(opens(), 1);

    // With neither lockbox nor fingerprint given, the same store being open is enough. The next
    // call names both, and they match what is open.
    auto same = client->ensureOpen("/stores/a");
    ASSERT_TRUE(waitFor(same));
    EXPECT_EQ(same.result().fingerprint, "f1");
    auto sameFingerprint = client->ensureOpen("/stores/a", lockbox, std::string("f1"));
    ASSERT_TRUE(waitFor(sameFingerprint));
    EXPECT_EQ(opens(), 1);

    // The open store has fingerprint f1, so asking for f0 sends a second open.
    auto otherFingerprint = client->ensureOpen("/stores/a", std::string("f0"));
    ASSERT_TRUE(waitFor(otherFingerprint));
    EXPECT_EQ(otherFingerprint.result().store, "/stores/a");
    EXPECT_EQ(opens(), 2);

    // The store and the start day stay the same; the changed embargo alone is enough for a third
    // open.
    lockbox.embargoDays = 3;
    auto otherLockbox = client->ensureOpen("/stores/a", lockbox, std::nullopt);
    ASSERT_TRUE(waitFor(otherLockbox));
    EXPECT_EQ(opens(), 3);
    EXPECT_EQ(countOf(readText(logPath()), R"("embargo_days":3)"), 1);
    stop(*client);
}

TEST_F(FakeEngine, RequestLinesCarryIdsFromOneAndTheWireForm) {
    auto client = fakeClient("echo");
    auto first = client->call<core::Json>("script.check", core::Json{{"source", "a/b"}}, Route::direct);
    // Waited for before the second call, so the order of the two lines and their ids is fixed.
    ASSERT_TRUE(waitFor(first));
    auto second = client->call<core::Json>("data.quality", core::Json::object(), Route::queued);
    ASSERT_TRUE(waitFor(second));
    std::string log = readText(logPath());
    // The id is a string and the first call gets 1, so the launch itself uses up none. The slash
    // in "a/b" is escaped, and the keys come in a fixed order.
    EXPECT_NE(log.find("got: {\"v\":1,\"id\":\"1\",\"method\":\"script.check\",\"params\":{\"source\":\"a\\/b\"}}\n"),
              std::string::npos)
        << log;
    // Empty parameters are sent as {} and not left out.
    EXPECT_NE(log.find("got: {\"v\":1,\"id\":\"2\",\"method\":\"data.quality\",\"params\":{}}\n"), std::string::npos)
        << log;
    stop(*client);
}
