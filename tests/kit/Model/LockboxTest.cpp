/*
 * Checks the lockbox's append-only log and the status worked out from it. Each log line is a JSON
 * entry that stores the SHA-256 of the line before it, and append returns the hash of the new line
 * as the log's head. The project file keeps its own copy of the setting and that head.
 * LockboxStatus::of compares the two sides, so the tests write a log, pair it with a matching or
 * differing project lockbox, and look at the state, days and problem that come out.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "core/io/Sha256.h"
#include "core/io/Files.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/LockboxStatus.h"

using namespace qm::kit;
using qm::core::Day;
using qm::core::LockboxSetting;
using qm::core::LockboxState;
using Event = LockboxLog::Entry::Event;
namespace fs = std::filesystem;

namespace {

// Reads and writes the log's raw bytes next to LockboxLog's own calls. write replaces the whole
// file without going through append, which is how the tests make logs with a broken chain.
struct LockboxFolder {
    QTemporaryDir dir;
    fs::path path() const { return fs::path(dir.path().toStdString()); }
    fs::path log() const { return LockboxLog::url(path()); }
    std::string bytes() const { return qm::core::readFile(log()); }
    void write(const std::string& text) const { qm::core::writeFileAtomically(log(), text); }
};

// The parse result is dereferenced unchecked, so the text must be a valid time.
TimePoint at(const char* iso) { return *parseIsoDateTime(iso); }

// Copies each piece into its own string, so the result can outlive the bytes passed in, often a
// temporary.
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> out;
    for (auto l : LockboxLog::lines(bytes)) out.emplace_back(l);
    return out;
}

// Every line gets a line feed, the last one too, so an empty string at the end of the list becomes
// an extra line feed in the file.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

// Runs `f` with the process time zone set to `tz`.
template <class F>
void inTimeZone(const char* tz, F f) {
    const char* old = std::getenv("TZ");
    // The old value is copied because the pointer from getenv may no longer hold it after setenv.
    // old itself is later tested only for null, to tell an unset TZ from an empty one.
    std::string saved = old ? old : "";
    ::setenv("TZ", tz, 1);
    ::tzset();
    // A failed ASSERT inside a lambda returns from that lambda alone, so the zone is still put
    // back below.
    f();
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace

// Splitting "a\n\n" gives "a" and two empty pieces, and only the last is dropped, leaving 2. A
// carriage return stays part of its line.
TEST(LockboxLog, LinesKeepBlankOnesAndDropOneFinalEmptyPiece) {
    EXPECT_TRUE(LockboxLog::lines("").empty());
    EXPECT_EQ(LockboxLog::lines("a\nb").size(), 2u);
    EXPECT_EQ(LockboxLog::lines("a\nb\n").size(), 2u);
    EXPECT_EQ(LockboxLog::lines("a\n\nb\n").size(), 3u);
    EXPECT_EQ(LockboxLog::lines("a\n\n").size(), 2u);
    EXPECT_EQ(LockboxLog::lines("a\r\n")[0], "a\r");
}

TEST(LockboxLog, FirstAppendWritesTheExactLine) {
    LockboxFolder f;
    // A log that doesn't exist reads as an empty one, not as an error.
    EXPECT_EQ(LockboxLog::read(f.path()), LockboxLog{});
    std::string head = LockboxLog::append(Event::seal, LockboxSetting{Day{2024, 1, 2}, 5}, "fp/1", f.path(),
                                          at("2024-06-30T18:04:11Z"));
    const std::string line =
        R"({"embargo_days":5,"event":"seal","fingerprint":"fp/1","prev":"","seq":1,"start":"2024-01-02","time":"2024-06-30T18:04:11Z"})";
    EXPECT_EQ(f.bytes(), line + "\n");
    // The hash covers the line without its line feed. The first entry has no line before it, so
    // its prev is empty and its seq is 1.
    EXPECT_EQ(head, qm::core::sha256Hex(line));
    LockboxLog log = LockboxLog::read(f.path());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_FALSE(log.tampered);
    EXPECT_EQ(log.head, head);
    EXPECT_EQ(log.entries[0].setting(), (LockboxSetting{Day{2024, 1, 2}, 5}));
}

TEST(LockboxLog, ChainOfTwoAndAMissingFinalLineFeed) {
    LockboxFolder f;
    LockboxLog::append(Event::seal, {Day{2024, 1, 2}, 5}, "fp", f.path(), at("2024-06-30T18:04:11Z"));
    // Take the final line feed away: the next append puts it back before its own line.
    std::string first = f.bytes();
    f.write(first.substr(0, first.size() - 1));
    std::string head = LockboxLog::append(Event::reveal, {Day{2024, 1, 2}, 5}, "fp", f.path(), at("2024-07-01T08:00:00Z"));
    auto lines = splitLines(f.bytes());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(f.bytes(), first + lines[1] + "\n");
    LockboxLog log = LockboxLog::read(f.path());
    EXPECT_EQ(log.entries.size(), 2u);
    EXPECT_FALSE(log.tampered);
    EXPECT_EQ(log.head, head);
    EXPECT_EQ(log.entries[1].prev, qm::core::sha256Hex(lines[0]));
    EXPECT_EQ(log.entries[1].seq, 2);
    EXPECT_EQ(log.entries[1].event, Event::reveal);
}

// Reading stops at the first line that doesn't follow from the one before it. The entries up to
// there are kept, the log is marked tampered, and the head is that of the last kept line, or empty
// if none is kept.
TEST(LockboxLog, ChangedRemovedOrReorderedLinesBreakTheChain) {
    LockboxFolder f;
    // The embargo runs 5, 6, 7, so the three lines differ in more than their chain fields.
    for (int i = 0; i < 3; ++i)
        LockboxLog::append(Event::seal, {Day{2024, 1, 2}, 5 + i}, "fp", f.path(), at("2024-06-30T18:04:11Z"));
    const auto lines = splitLines(f.bytes());
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        size_t kept;
    };
    auto changed = lines;
    changed[0].replace(changed[0].find("\"fp\""), 4, "\"fq\"");  // a byte of line 1: line 2's prev fails
    auto respaced = lines;
    respaced[0].insert(1, " ");  // still decodes, but its hash changes
    auto badJson = lines;
    badJson[1].pop_back();
    auto lastChanged = lines;
    lastChanged[2].replace(lastChanged[2].find("\"fp\""), 4, "\"fq\"");
    Case cases[] = {
        {"changed first line", changed, 1},
        {"respaced first line", respaced, 1},
        {"broken JSON in line 2", badJson, 1},
        {"first line removed", {lines[1], lines[2]}, 0},
        {"reordered", {lines[0], lines[2], lines[1]}, 1},
        {"blank line inside", {lines[0], "", lines[1], lines[2]}, 1},
        {"extra line feed at the end", {lines[0], lines[1], lines[2], ""}, 3},
    };
    for (const auto& c : cases) {
        f.write(join(c.lines));
        LockboxLog log = LockboxLog::read(f.path());
        EXPECT_TRUE(log.tampered) << c.what;
        EXPECT_EQ(log.entries.size(), c.kept) << c.what;
        EXPECT_EQ(log.head, c.kept ? qm::core::sha256Hex(c.lines[c.kept - 1]) : "") << c.what;
    }
    // A change to the last line alone keeps the chain: only the project file's head shows it.
    f.write(join(lastChanged));
    LockboxLog log = LockboxLog::read(f.path());
    EXPECT_FALSE(log.tampered);
    EXPECT_EQ(log.entries.size(), 3u);
    EXPECT_NE(log.head, qm::core::sha256Hex(lines[2]));
}

TEST(LockboxLog, AppendNeverReplacesALogItCannotRead) {
    // Root can read the file whatever its mode, so the append below would not fail.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions don't bind root";
    LockboxFolder f;
    LockboxLog::append(Event::seal, {Day{2024, 1, 2}, 5}, "fp", f.path(), at("2024-06-30T18:04:11Z"));
    ::chmod(f.log().c_str(), 0);
    EXPECT_THROW(LockboxLog::append(Event::reveal, {Day{2024, 1, 2}, 5}, "fp", f.path(), at("2024-07-01T00:00:00Z")),
                 std::system_error);
    ::chmod(f.log().c_str(), 0644);
    // The file is made readable again first; the one line left shows that the failed append wrote
    // nothing.
    EXPECT_EQ(splitLines(f.bytes()).size(), 1u);
}

TEST(LockboxLog, AppendFailsWhenALogCannotBeReadAsAFile) {
    LockboxFolder f;
    fs::create_directories(f.log());  // a folder where the log belongs: reading fails, not "missing"
    EXPECT_THROW(LockboxLog::append(Event::seal, {Day{2024, 1, 2}, 5}, "fp", f.path(), at("2024-06-30T18:04:11Z")),
                 std::system_error);
    EXPECT_TRUE(fs::is_directory(f.log()));
}

TEST(LockboxLog, EntryDayIsTheLocalDay) {
    LockboxLog::Entry e;
    e.time = "2024-06-30T23:30:00Z";
    // In a POSIX TZ string the sign is reversed: CET-1 is one hour ahead of UTC. 23:30 on June 30
    // becomes 00:30 on July 1 there, while UTC0 stays on June 30.
    inTimeZone("CET-1", [&] { EXPECT_EQ(e.day(), (Day{2024, 7, 1})); });
    inTimeZone("UTC0", [&] { EXPECT_EQ(e.day(), (Day{2024, 6, 30})); });
    // Text that isn't a time gives no day instead of throwing.
    e.time = "yesterday";
    EXPECT_FALSE(e.day());
}

// ---- Status -------------------------------------------------------------------------------------

namespace {

// Writes a log through the real append and remembers the head it returned last, the value a
// matching project file would hold. add returns the builder so entries can be chained, and each
// call links to the line before it.
struct LogBuilder {
    LockboxFolder f;
    std::string head;
    LogBuilder& add(Event e, Day start, int64_t embargo, const char* time = "2024-06-30T12:00:00Z") {
        head = LockboxLog::append(e, {start, embargo}, "fp", f.path(), at(time));
        return *this;
    }
    LockboxLog log() const { return LockboxLog::read(f.path()); }
};

// Stands for the project file's side: the setting it claims and the head it last recorded.
qm::core::ProjectLockbox fileLockbox(Day start, int64_t embargo, std::string head) {
    return qm::core::ProjectLockbox{LockboxSetting{start, embargo}, std::move(head)};
}

}  // namespace

TEST(LockboxStatus, NotSetUpMissingAndChanged) {
    LockboxFolder empty;
    EXPECT_FALSE(LockboxStatus::of(std::nullopt, LockboxLog::read(empty.path())));

    // The project file has a lockbox but the log has no entries, which counts as missing. The
    // status is still returned, with the problem set, the state revealed and no sealing day.
    auto missing = LockboxStatus::of(fileLockbox(Day{2024, 1, 2}, 5, "x"), LockboxLog::read(empty.path()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->problem, "The lockbox\u2019s log (lockbox.jsonl) is missing.");
    EXPECT_EQ(missing->state, LockboxState::revealed);
    EXPECT_FALSE(missing->sealedAt);

    // A file with an unreadable line isn't missing: it yields no entries but is marked tampered,
    // so the message differs.
    empty.write("not json\n");
    auto damaged = LockboxStatus::of(fileLockbox(Day{2024, 1, 2}, 5, "x"), LockboxLog::read(empty.path()));
    EXPECT_EQ(damaged->problem, "The lockbox\u2019s log (lockbox.jsonl) was changed outside Quillmar.");
}

TEST(LockboxStatus, SealedAndRevealed) {
    inTimeZone("UTC0", [] {
        LogBuilder b;
        b.add(Event::seal, Day{2024, 1, 2}, 5, "2024-06-30T12:00:00Z");
        auto sealed = LockboxStatus::of(fileLockbox(Day{2024, 1, 2}, 5, b.head), b.log());
        ASSERT_TRUE(sealed);
        EXPECT_EQ(*sealed, (LockboxStatus{{Day{2024, 1, 2}, 5}, LockboxState::sealed, Day{2024, 6, 30}, {}, {}}));
        // A sealed request carries no reveal day; the one after the reveal below does.
        EXPECT_EQ(sealed->request(),
                  (qm::core::LockboxRequest{Day{2024, 1, 2}, 5, LockboxState::sealed, std::nullopt}));

        // A second seal holding back more: still sealed, sealed on the first seal's day.
        b.add(Event::seal, Day{2023, 12, 1}, 5, "2024-07-02T12:00:00Z");
        // The start moves back from January 2, 2024 to December 1, 2023 with the same embargo, so
        // more is held back and the seal stands. sealedAt stays June 30, from the first seal, not
        // July 2.
        auto more = LockboxStatus::of(fileLockbox(Day{2023, 12, 1}, 5, b.head), b.log());
        EXPECT_EQ(more->state, LockboxState::sealed);
        EXPECT_EQ(more->sealedAt, (Day{2024, 6, 30}));

        b.add(Event::reveal, Day{2023, 12, 1}, 5, "2024-08-01T12:00:00Z");
        auto revealed = LockboxStatus::of(fileLockbox(Day{2023, 12, 1}, 5, b.head), b.log());
        EXPECT_EQ(revealed->state, LockboxState::revealed);
        EXPECT_FALSE(revealed->problem);
        EXPECT_EQ(revealed->revealedAt, (Day{2024, 8, 1}));
        EXPECT_EQ(revealed->request(),
                  (qm::core::LockboxRequest{Day{2023, 12, 1}, 5, LockboxState::revealed, Day{2024, 8, 1}}));
    });
}

TEST(LockboxStatus, Problems) {
    const Day start{2024, 1, 2};
    {
        LogBuilder b;
        // The start moves a month later, so the days in between would no longer be held back. A
        // shorter embargo, 5 to 4 in the next block, counts as less in the same way.
        b.add(Event::seal, start, 5).add(Event::seal, Day{2024, 2, 1}, 5);
        EXPECT_EQ(LockboxStatus::of(fileLockbox(Day{2024, 2, 1}, 5, b.head), b.log())->problem,
                  "The log moves the lockbox to hold back less than it did.");
    }
    {
        LogBuilder b;
        b.add(Event::seal, start, 5).add(Event::seal, start, 4);
        EXPECT_EQ(LockboxStatus::of(fileLockbox(start, 4, b.head), b.log())->problem,
                  "The log moves the lockbox to hold back less than it did.");
    }
    {
        // Holding back less before the reveal is no problem once revealed.
        LogBuilder b;
        b.add(Event::seal, start, 5).add(Event::seal, start, 4).add(Event::reveal, start, 4);
        auto s = LockboxStatus::of(fileLockbox(start, 4, b.head), b.log());
        EXPECT_FALSE(s->problem);
        EXPECT_TRUE(s->revealedAt);
    }
    // Nothing may follow a reveal: a second reveal gives the same problem as a new seal. The
    // reveal day is then dropped, so the request says revealed without a day.
    for (Event after : {Event::seal, Event::reveal}) {
        LogBuilder b;
        b.add(Event::seal, start, 5).add(Event::reveal, start, 5).add(after, start, 5);
        auto s = LockboxStatus::of(fileLockbox(start, 5, b.head), b.log());
        EXPECT_EQ(s->problem, "The log seals the lockbox again after it was revealed.");
        EXPECT_FALSE(s->revealedAt);
        EXPECT_EQ(s->request(), (qm::core::LockboxRequest{start, 5, LockboxState::revealed, std::nullopt}));
    }
    {
        LogBuilder b;
        b.add(Event::seal, start, 5);
        // The head is compared letter for letter, so the same digest in capitals doesn't match and
        // the log is reported as changed.
        std::string upper = b.head;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(LockboxStatus::of(fileLockbox(start, 5, upper), b.log())->problem,
                  "The lockbox\u2019s log (lockbox.jsonl) was changed outside Quillmar.");
        // Here the head matches and only the embargo differs, 6 against the logged 5, so the
        // project file is named rather than the log.
        EXPECT_EQ(LockboxStatus::of(fileLockbox(start, 6, b.head), b.log())->problem,
                  "The project file\u2019s lockbox doesn\u2019t match its log.");
        // With no lockbox in the project file, the log alone still yields a status. Its setting
        // comes from the log, so deleting the project's entry doesn't pass for never having had
        // one.
        auto removed = LockboxStatus::of(std::nullopt, b.log());
        EXPECT_EQ(removed->problem, "The project file no longer has the lockbox its log records.");
        EXPECT_EQ(removed->setting, (LockboxSetting{start, 5}));
        EXPECT_EQ(removed->state, LockboxState::revealed);
    }
}
