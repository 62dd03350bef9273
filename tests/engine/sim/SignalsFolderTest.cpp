// The signals folder reader: what it accepts and the errors that name the file and the line.
#include <gtest/gtest.h>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "engine/sim/SignalsFolder.h"
#include "engine/sim/SignalsInputs.h"
#include "support/SignalsTestStore.h"

using namespace qm::engine::sim;
using qm::core::RunFileError;

// The parser is given the file's kind, a name for messages and the bytes, so nothing here touches
// the disk. One good file of each shape is read: daily entries with values, exits stamped to the
// minute, and levels with a gap.
TEST(SignalsFolderParse, AcceptsTheLayoutAndKeepsValues) {
    SignalFile f = SignalsFolder::parse(SignalKind::entriesLong, "entries_long.csv",
                                        "date,id,price,score\n2024-01-02,7,10.5,-1e-3\n2024-01-02,9,11,2\n2024-01-03,1,12,0\n");
    // The columns hold only what follows date and id, and a row's values line up with them. For
    // the first row values[0] is 10.5 and values[1] is the score, -1e-3.
    EXPECT_EQ(f.columns, (std::vector<std::string>{"price", "score"}));
    // Rows run by date and then by id, so id 1 may follow id 9 here because its date is a day
    // later.
    ASSERT_EQ(f.rows.size(), 3u);
    EXPECT_EQ(f.rows[0].id, 7);
    EXPECT_EQ(*f.rows[0].values[1], -0.001);
    EXPECT_EQ(f.column("score"), 1);
    SignalFile intraday = SignalsFolder::parse(SignalKind::exitsShort, "exits_short.csv",
                                               "date,id\n2024-01-02 09:30,7\n2024-01-02 09:35,7\n");
    // The minute counts from midnight: 09:35 is 9 * 60 + 35 = 575. Security 7 may appear twice on
    // this date because the two rows differ in their minute.
    EXPECT_EQ(*intraday.rows[1].date.minute, 9 * 60 + 35);
    SignalFile levels = SignalsFolder::parse(SignalKind::levels, "levels.csv", "date,id,stop,trail\n2024-01-02,7,,3.5\n");
    // An empty level reads as no value and is not an error, while an empty score is refused in the
    // cases further down. The stop is missing here and the trail beside it still reads as 3.5.
    EXPECT_FALSE(levels.rows[0].values[0]);
    EXPECT_EQ(*levels.rows[0].values[1], 3.5);
    // Formatting gives back the same bytes.
    EXPECT_EQ(SignalsFolder::format(levels), "date,id,stop,trail\n2024-01-02,7,,3.5\n");
}

// Windows line ends, as Python's csv module writes them by default, read as LF ones.
TEST(SignalsFolderParse, TakesWindowsLineEnds) {
    const std::string lf = "date,id,price,score\n2024-01-02,7,10.5,-1e-3\n2024-01-03,1,12,0\n";
    std::string crlf;
    // Both arms have to be strings for the conditional to have one type, hence the one-character
    // string for ordinary characters.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const SignalFile a = SignalsFolder::parse(SignalKind::entriesLong, "entries_long.csv", lf);
    const SignalFile b = SignalsFolder::parse(SignalKind::entriesLong, "entries_long.csv", crlf);
    EXPECT_EQ(b.columns, a.columns);
    // Comparing the formatted text checks the dates, ids and values of both rows at once, and
    // shows that no carriage return ends up in a value.
    EXPECT_EQ(SignalsFolder::format(b), SignalsFolder::format(a));
    EXPECT_EQ(b.rows.size(), 2u);
    // A last line without its line feed, and a blank CRLF line still refused where a blank line is.
    EXPECT_EQ(SignalsFolder::parse(SignalKind::entriesLong, "entries_long.csv", "date,id\r\n2024-01-02,7\r").rows.size(), 1u);
    try {
        SignalsFolder::parse(SignalKind::exitsLong, "exits_long.csv", "date,id\r\n2024-01-02,1\r\n\r\n2024-01-03,1\r\n");
        ADD_FAILURE() << "a blank line was taken";
    } catch (const RunFileError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.message(), "the line is empty");
    }
}

// Each case breaks one rule, and the file name, the line and the whole message are compared
// exactly. Rewording a message in the parser means changing it here too.
TEST(SignalsFolderParse, ErrorsNameTheFileLineAndReason) {
    struct Case {
        SignalKind kind;
        std::string bytes;
        int64_t line;
        std::string message;
    };
    std::vector<Case> cases{
        {SignalKind::entriesLong, "", 0, "the file has no header line"},
        {SignalKind::entriesLong, "id,date\n", 1, "the header must begin with “date,id”"},
        {SignalKind::exitsLong, "date,id,score\n", 1, "the column “score” doesn’t belong in exits_long.csv"},
        {SignalKind::entriesLong, "date,id,score,score\n", 1, "the column “score” appears twice"},
        {SignalKind::universe, "date,id\n", 1, "the header needs the column “passes”"},
        {SignalKind::entriesLong, "date,id,score\n2024-01-02,1\n", 2, "2 fields, not 3"},
        {SignalKind::entriesLong, "date,id\n2024-13-02,1\n", 2, "`2024-13-02` is not a date"},
        {SignalKind::entriesLong, "date,id\n2024-01-02,x1\n", 2, "`x1` is not a security id"},
        {SignalKind::entriesLong, "date,id,score\n2024-01-02,1,\n", 2, "the column “score” is empty"},
        {SignalKind::entriesLong, "date,id,score\n2024-01-02,1,nan\n", 2, "`nan` in the column “score” is not a number"},
        {SignalKind::entriesLong, "date,id,score\n2024-01-02,1,+1\n", 2, "`+1` in the column “score” is not a number"},
        {SignalKind::universe, "date,id,passes\n2024-01-02,1,2\n", 2, "the column “passes” holds 0 or 1"},
        {SignalKind::exitsLong, "date,id\n2024-01-02,2\n2024-01-02,1\n", 3, "the rows are not in date and id order"},
        {SignalKind::exitsLong, "date,id\n2024-01-03,1\n2024-01-02,5\n", 3, "the rows are not in date and id order"},
        {SignalKind::exitsLong, "date,id\n2024-01-02,1\n2024-01-02,1\n", 3, "the row repeats 2024-01-02 1"},
        {SignalKind::exitsLong, "date,id\n2024-01-02,1\n\n2024-01-03,1\n", 3, "the line is empty"},
    };
    for (const auto& c : cases) {
        // The name comes from the kind, because some messages quote it: the refused score column
        // is said not to belong in exits_long.csv.
        std::string name(signalFileName(c.kind));
        try {
            SignalsFolder::parse(c.kind, name, c.bytes);
            // This records a failure without leaving the test, so the cases after it still run.
            // The bytes are printed to tell which case it was.
            ADD_FAILURE() << "accepted: " << c.bytes;
        } catch (const RunFileError& e) {
            EXPECT_EQ(e.file(), name) << c.bytes;
            EXPECT_EQ(e.line(), c.line) << c.bytes;
            EXPECT_EQ(e.message(), c.message) << c.bytes;
        }
    }
}

TEST(SignalsFolderRead, FolderLevelRefusals) {
    qm::test::SignalsTempDir dir;
    // Turns the outcome of a read into one string: the code of a folder error, "file:" and the
    // name for an error in one file, or nothing when the folder is accepted.
    auto code = [&](const std::filesystem::path& p) -> std::string {
        try {
            SignalsFolder::read(p);
        } catch (const SignalsError& e) {
            return e.code();
        } catch (const RunFileError& e) {
            return "file:" + e.file();
        }
        return "";
    };
    EXPECT_EQ(code(dir / "missing"), "SIGNALS_ERROR");
    // From here one folder is built up step by step, and each check depends on the files the
    // earlier steps left in it.
    std::filesystem::create_directories(dir / "f");
    qm::core::writeFileAtomically(dir / "f" / "universe.csv", "date,id,passes\n");
    EXPECT_EQ(code(dir / "f"), "SIGNALS_ERROR");  // members alone are no signals
    qm::core::writeFileAtomically(dir / "f" / "exits_long.csv", "date,id\n2024-01-02,1\n");
    // A file of an unrelated name doesn't stop the read, unlike the misspelt signal file below.
    qm::core::writeFileAtomically(dir / "f" / "notes.txt", "anything");
    EXPECT_EQ(code(dir / "f"), "");
    qm::core::writeFileAtomically(dir / "f" / "entry_long.csv", "date,id\n");
    EXPECT_EQ(code(dir / "f"), "file:entry_long.csv");  // a misnamed file is not dropped silently
    // The misnamed file has to go first, or the next refusal could come from it and not from
    // config.json.
    std::filesystem::remove(dir / "f" / "entry_long.csv");
    // This is valid JSON but an array, and the configuration has to be an object.
    qm::core::writeFileAtomically(dir / "f" / "config.json", "[1]");
    EXPECT_EQ(code(dir / "f"), "file:config.json");
    qm::core::writeFileAtomically(dir / "f" / "config.json", "{\"strategy\":{}}");
    SignalsFolder ok = SignalsFolder::read(dir / "f");
    // The two are universe.csv and exits_long.csv. Neither config.json nor notes.txt counts as a
    // signal file.
    EXPECT_EQ(ok.files.size(), 2u);
    EXPECT_EQ((*ok.config)["strategy"], qm::core::Json::object());
    EXPECT_EQ(ok.file(SignalKind::exitsLong)->rows.size(), 1u);
    // A kind the folder has no file for gives a null pointer, so a caller must check before using
    // it.
    EXPECT_EQ(ok.file(SignalKind::entriesLong), nullptr);
}
