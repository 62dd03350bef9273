// The wire records and pure rules of the engine connection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/json/JsonError.h"
#include "core/protocol/Incoming.h"
#include "core/protocol/ReplyLine.h"
#include "core/protocol/RequestLine.h"
#include "core/values/Values.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineLog.h"
#include "kit/Engine/LineSplitter.h"
#include "tests/kit/Engine/EngineTestSupport.h"

using namespace qm;
using namespace qm::core;
using qm::kit::EngineCrash;
using qm::kit::EngineError;

// Checks the text that passes between the application and the engine, and the small rules around
// it, without starting an engine. Records are read with readJson and written back with toJson, so
// key order, optional keys and refused input are pinned as exact text. Lines sent go through
// RequestLine, and lines received go through LineSplitter and then Incoming::classify, which
// decides where each belongs. Failures end as EngineError sentences, and the log supplies the tail
// that explains a crash. The tests share no state; the log test works in its own temporary folder.
TEST(VersionRangeText, SingleNumberOrEnDash) {
    EXPECT_EQ((VersionRange{1, 1}).description(), "1");
    EXPECT_EQ((VersionRange{1, 3}).description(), "1\u20133");
    EXPECT_EQ((VersionRange{-2, 5}).description(), "-2\u20135");
    EXPECT_TRUE((VersionRange{1, 3}).contains(2));
    EXPECT_FALSE((VersionRange{1, 1}).contains(2));
    // A range is read from a list by position: the first two numbers count and a third is ignored.
    // A shorter list, the object form and a fractional bound are refused below.
    EXPECT_EQ(readJson<VersionRange>("[1,2,7]"), (VersionRange{1, 2}));
    EXPECT_THROW(readJson<VersionRange>("[1]"), JsonError);
    EXPECT_THROW(readJson<VersionRange>(R"({"min":1,"max":1})"), JsonError);
    EXPECT_THROW(readJson<VersionRange>("[1.5,2]"), JsonError);
}

TEST(HelloRecord, ReadsWritesAndChecksCompatibility) {
    const char* text = R"({"engine":"0.1.0","protocol":[1,1],"language":[1,2],"store_format":1})";
    // The keys arrive in reverse with an unknown one added. Writing gives back `text`, so the
    // output order is fixed by the record and unknown keys are dropped.
    Hello h = readJson<Hello>(R"({"store_format":1,"language":[1,2],"protocol":[1,1],"engine":"0.1.0","extra":true})");
    EXPECT_EQ(dumpCompact(h.toJson()), text);
    EXPECT_TRUE(h.isCompatible());
    // Only the protocol range changes here, from 1 to 2–3, so that alone is enough to make the
    // engine incompatible.
    h.protocolVersions = {2, 3};
    EXPECT_FALSE(h.isCompatible());
    // The store format is required: a missing key and an explicit null are both refused.
    EXPECT_THROW(readJson<Hello>(R"({"engine":"x","protocol":[1,1],"language":[1,1]})"), JsonError);
    EXPECT_THROW(readJson<Hello>(R"({"engine":"x","protocol":[1,1],"language":[1,1],"store_format":null})"), JsonError);

    // The methods answered beside a running job: none unless listed.
    EXPECT_FALSE(h.servesConcurrently("data.bars"));
    const char* listing = R"({"engine":"e","protocol":[1,1],"language":[1,1],"store_format":1,"concurrent":["data.bars","run.trace"]})";
    Hello c = readJson<Hello>(listing);
    EXPECT_TRUE(c.servesConcurrently("data.bars"));
    EXPECT_TRUE(c.servesConcurrently("run.trace"));
    EXPECT_FALSE(c.servesConcurrently("data.open"));
    // The optional list is written back when present, while the record above without it was
    // written with no "concurrent" key.
    EXPECT_EQ(dumpCompact(c.toJson()), listing);
    // A null list reads as no list, unlike the null store format above. A bare string is refused
    // instead of being taken as a list of one.
    EXPECT_FALSE(readJson<Hello>(R"({"engine":"e","protocol":[1,1],"language":[1,1],"store_format":1,"concurrent":null})")
                     .servesConcurrently("data.bars"));
    EXPECT_THROW(readJson<Hello>(R"({"engine":"e","protocol":[1,1],"language":[1,1],"store_format":1,"concurrent":"data.bars"})"),
                 JsonError);
}

TEST(RunProgressRecord, FractionAndStrictPhases) {
    RunProgress p = readJson<RunProgress>(R"({"total":4,"done":1,"phase":"trials"})");
    EXPECT_EQ(dumpCompact(p.toJson()), R"({"phase":"trials","done":1,"total":4})");
    EXPECT_DOUBLE_EQ(p.fraction(), 0.25);
    // A total of zero gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ((RunProgress{RunPhase::runs, 5, 0}).fraction(), 0.0);
    // The fraction isn't capped: 6 done of 4 gives 1.5, so a caller can't rely on it staying
    // within 1.
    EXPECT_DOUBLE_EQ((RunProgress{RunPhase::runs, 6, 4}).fraction(), 1.5);
    try {
        readJson<RunProgress>(R"({"phase":"Simulate","done":1,"total":4})");
        FAIL();
    } catch (const JsonError& e) {
        // Phase names are case-sensitive, and the message starts with the key where reading
        // failed.
        EXPECT_EQ(describe(e), "phase: unknown value `Simulate`");
    }
}

TEST(RequestLineForm, EncodesInOrderWithEscapedSlashesAndOneLineFeed) {
    RequestLine r;
    r.id = "12";
    r.method = "data.open";
    r.params = Json::object();
    r.params["store"] = "/data/my store";
    EXPECT_EQ(r.encoded(), "{\"v\":1,\"id\":\"12\",\"method\":\"data.open\",\"params\":{\"store\":\"\\/data\\/my store\"}}\n");
    // The line feed is part of the encoded text but not of what parse takes here, so the last
    // character is cut off first. Parsing also turns the escaped slashes back into plain ones.
    RequestLine back = RequestLine::parse(r.encoded().substr(0, r.encoded().size() - 1));
    EXPECT_EQ(back.params["store"], "/data/my store");
    // NaN has no JSON form, so encoding throws and no altered value is sent.
    r.params["x"] = std::nan("");
    EXPECT_THROW(r.encoded(), JsonEncodeError);
}

// A greeting must carry neither "id" nor "ok", and progress needs a string id and a known phase.
// When "ok" and "event" both appear beside an id, "ok" wins and the line is a response. Wrongly
// typed parts make a line unroutable, but a trailing carriage return does no harm, since JSON
// counts it as white space.
TEST(IncomingLines, ClassifiedAsThePartsSay) {
    using K = Incoming::Kind;
    struct Case {
        std::string line;
        K kind;
        std::string id;
    } cases[] = {
        {R"({"event":"hello","data":{"engine":"e","protocol":[1,1],"language":[1,1],"store_format":1}})", K::hello, ""},
        {R"({"event":"hello","ok":true,"data":{"engine":"e","protocol":[1,1],"language":[1,1],"store_format":1}})", K::unroutable, ""},
        {R"({"id":"1","event":"hello","data":{"engine":"e","protocol":[1,1],"language":[1,1],"store_format":1}})", K::unroutable, ""},
        {R"({"id":"4","event":"progress","data":{"phase":"simulate","done":1,"total":2}})", K::progress, "4"},
        {R"({"event":"progress","data":{"phase":"simulate","done":1,"total":2}})", K::unroutable, ""},
        {R"({"id":"4","event":"progress","data":{"phase":"walk","done":1,"total":2}})", K::unroutable, ""},
        {R"({"id":"4","ok":true,"event":"progress"})", K::response, "4"},
        {R"({"id":4,"ok":true,"result":1})", K::unroutable, ""},
        {R"({"id":"4","ok":"true","result":1})", K::unroutable, ""},
        {R"({"id":"4","ok":false,"error":{"code":1,"message":"m"}})", K::unroutable, ""},
        {R"({"id":"4","event":"other"})", K::unroutable, ""},
        {"", K::unroutable, ""},
        {"[1]", K::unroutable, ""},
        {"{\"id\":\"4\",\"ok\":true}\r", K::response, "4"},
    };
    for (const auto& c : cases) {
        Incoming in = Incoming::classify(c.line);
        EXPECT_EQ(in.kind, c.kind) << c.line;
        // The id is compared only for progress and responses; a greeting has none, and the table
        // gives no id for an unroutable line.
        if (c.kind != K::unroutable && c.kind != K::hello) {
            EXPECT_EQ(in.id, c.id) << c.line;
        }
    }
}

TEST(IncomingLines, FailuresAndTheirDetails) {
    // A failure with its error missing or null is still a response, so the request it answers can
    // end. A general internal error stands in for the details.
    for (const char* line : {R"({"id":"2","ok":false})", R"({"id":"2","ok":false,"error":null})"}) {
        Incoming in = Incoming::classify(line);
        ASSERT_EQ(in.kind, Incoming::Kind::response);
        EXPECT_FALSE(in.ok);
        EXPECT_EQ(in.failure->code, EngineErrorCode::internal);
        EXPECT_EQ(in.failure->message, "the engine reported an error without details");
    }
    // A code the application doesn't know is kept as its raw text, and null details count as
    // absent.
    Incoming custom = Incoming::classify(R"({"id":"3","ok":false,"error":{"code":"WEIRD","message":"odd","details":null}})");
    EXPECT_EQ(custom.failure->code.rawValue, "WEIRD");
    EXPECT_FALSE(custom.failure->details.has_value());

    Incoming script = Incoming::classify(
        R"({"id":"5","ok":false,"error":{"code":"BAD_REQUEST","message":"m","details":{"diagnostics":[1,2]}}})");
    auto diagnostics = script.failure->diagnostics<int64_t>();
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(*diagnostics, (std::vector<int64_t>{1, 2}));
    // These details are a list of one number, which fits neither reading. Both come back empty and
    // neither throws.
    Incoming importList = Incoming::classify(R"({"id":"6","ok":false,"error":{"code":"IMPORT_ERROR","message":"m","details":[1]}})");
    EXPECT_FALSE(importList.failure->importReport<Hello>());
    EXPECT_FALSE(importList.failure->diagnostics<int64_t>());

    // A reply without a result is a success here; reading its result fails.
    Incoming noResult = Incoming::classify(R"({"id":"7","ok":true})");
    ASSERT_TRUE(noResult.isSuccess());
    EXPECT_THROW(readResult<Hello>(*noResult.document), JsonError);
    try {
        // decodeResult turns the JsonError seen above into an EngineError that names the method.
        kit::decodeResult<Hello>(*noResult.document, "hello");
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::badResponse);
        EXPECT_EQ(std::string(e.what()), "Unexpected answer to hello: missing key `result`");
    }
}

TEST(IncomingLines, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split because "d" is a hex digit and would otherwise be read as part of the
    // escape before it. Each of the two bad bytes becomes its own U+FFFD, written as EF BF BD.
    Incoming in = Incoming::classify("abc\xff\xfe" "d");
    EXPECT_EQ(in.kind, Incoming::Kind::unroutable);
    EXPECT_EQ(in.text, "abc\xEF\xBF\xBD\xEF\xBF\xBD" "d");
    EXPECT_EQ(utf8Lossy("\xE2\x82\xAC ok"), "\xE2\x82\xAC ok");
}

TEST(ReplyLines, TheFourShapes) {
    EXPECT_EQ(ReplyLine::progress("3", {RunPhase::runs, 1, 9}),
              "{\"id\":\"3\",\"event\":\"progress\",\"data\":{\"phase\":\"runs\",\"done\":1,\"total\":9}}\n");
    EXPECT_EQ(ReplyLine::success("3", Json::object()), "{\"id\":\"3\",\"ok\":true,\"result\":{}}\n");
    // Without an id the key is left out, not written as null, and the same goes for missing
    // details.
    EXPECT_EQ(ReplyLine::failure(std::nullopt, {EngineErrorCode::badRequest, "no", std::nullopt}),
              "{\"ok\":false,\"error\":{\"code\":\"BAD_REQUEST\",\"message\":\"no\"}}\n");
    EXPECT_THROW(ReplyLine::success("3", Json(std::nan(""))), JsonEncodeError);
}

TEST(EngineErrors, Sentences) {
    // The crash record holds the status, whether it was a signal, and the end of the log. The same
    // number therefore reads as a signal or as an exit status depending on the flag.
    EXPECT_EQ(std::string(EngineError::crashed({9, true, "tail"}).what()), "The engine was stopped by signal 9.");
    EXPECT_EQ(std::string(EngineError::crashed({3, false, ""}).what()), "The engine exited with status 3.");
    EXPECT_EQ(std::string(EngineError::crashed({std::nullopt, false, ""}).what()), "The engine stopped unexpectedly.");
    EXPECT_EQ(std::string(EngineError::unavailable({std::nullopt, false, ""}).what()),
              "The engine keeps stopping, so it was not restarted. The engine stopped unexpectedly.");
    EXPECT_EQ(std::string(EngineError::launchFailed("why").what()), "The engine could not be launched: why");
    // The ranges use the description tested at the top: 2 to 3 prints with an en dash, 1 to 1 as a
    // single number.
    Hello h{"9.9", {2, 3}, {1, 1}, 1};
    EXPECT_EQ(std::string(EngineError::incompatible(h).what()),
              "Engine 9.9 speaks protocol 2\u20133 and language 1; this app needs 1.");
    EXPECT_EQ(std::string(EngineError::badResponse("run", "d").what()), "Unexpected answer to run: d");
    EXPECT_EQ(std::string(EngineError::stopped().what()), "The engine was shut down.");
    // The log tail is kept out of the sentence and given as the reason; an empty tail gives no
    // reason at all.
    EXPECT_EQ(EngineError::crashed({9, true, "tail"}).failureReason(), "tail");
    EXPECT_FALSE(EngineError::crashed({9, true, ""}).failureReason());
    EXPECT_FALSE(EngineError::stopped().code());
    auto f = EngineError::failure({EngineErrorCode::notFound, "Gone.", std::nullopt});
    EXPECT_EQ(std::string(f.what()), "Gone.");
    EXPECT_EQ(f.code(), EngineErrorCode::notFound);
}

TEST(LineSplitting, LinesAcrossReads) {
    kit::LineSplitter s;
    // append returns only the lines completed so far and holds the rest: "ab" waits, then "c\nde"
    // completes "abc" and leaves "de" for the next call.
    EXPECT_TRUE(s.append("ab").empty());
    EXPECT_EQ(s.append("c\nde"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(s.append("f\n"), (std::vector<std::string>{"def"}));
    EXPECT_EQ(s.append("x\n\ny\n"), (std::vector<std::string>{"x", "", "y"}));
    // Only the line feed ends a line, so the carriage return stays in the text.
    EXPECT_EQ(s.append("r\r\nz"), (std::vector<std::string>{"r\r"}));
    EXPECT_EQ(s.partial(), "z");
}

TEST(EngineLogFile, LaunchLinesEmptyingAndTail) {
    QTemporaryDir dir;
    std::filesystem::path file = dir.path().toStdString() + "/Logs/engine-app.log";
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file) << "old text\n"; }
    kit::EngineLog log(file);
    // open hands back a descriptor, which the caller closes, and an offset. The offset lies after
    // the launch line, so the tail below holds only what this launch wrote.
    auto first = log.open(1);
    (void)!::write(first.fd, "hello\n", 6);
    ::close(first.fd);
    EXPECT_EQ(log.tail(first.offset), "hello");
    std::string text = kit::testing::readText(QString::fromStdString(file.string()));
    EXPECT_EQ(text.find("old text"), std::string::npos);  // emptied at the first launch
    // The earlier session's log is kept beside it.
    EXPECT_EQ(kit::testing::readText(QString::fromStdString((file.parent_path() / "engine-app.previous.log").string())),
              "old text\n");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file begins with the launch line.
    EXPECT_EQ(text.rfind("--- qlm serve, launch 1, ", 0), 0u);

    auto second = log.open(2);
    // 10,003 bytes are written and the tail keeps the last 4,096, so the closing "END" must
    // survive.
    std::string big(10000, 'x');
    big += "END";
    (void)!::write(second.fd, big.data(), big.size());
    ::close(second.fd);
    std::string tail = log.tail(second.offset);
    EXPECT_EQ(tail.size(), 4096u);
    EXPECT_EQ(tail.substr(tail.size() - 3), "END");
    text = kit::testing::readText(QString::fromStdString(file.string()));
    // The second launch appends: its line follows the first launch's output directly.
    EXPECT_NE(text.find("hello\n--- qlm serve, launch 2, "), std::string::npos);
    EXPECT_EQ(kit::EngineLog::launchLine(3, std::chrono::system_clock::from_time_t(0)),
              "--- qlm serve, launch 3, 1970-01-01T00:00:00Z\n");

    // A log removed between launches is made again, empty.
    std::filesystem::remove(file);
    auto third = log.open(3);
    ::close(third.fd);
    EXPECT_EQ(kit::testing::readText(QString::fromStdString(file.string())).rfind("--- qlm serve, launch 3", 0), 0u);
    // Nothing was written after the third launch line, so its tail is empty.
    EXPECT_EQ(log.tail(third.offset), "");

    // The log file itself stands where a folder is needed, so opening a file beneath it must fail,
    // and the failure arrives as a launch error.
    kit::EngineLog blocked(dir.path().toStdString() + "/Logs/engine-app.log/inside.log");
    try {
        blocked.open(1);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The engine could not be launched: cannot open the engine log ", 0), 0u);
    }
}
