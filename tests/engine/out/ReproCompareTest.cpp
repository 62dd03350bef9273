// Comparing a saved folder's files with a rerun's: the first differing CSV line, the differing
// JSON values, sizes and digests, and the manifest that differs only in its engine stamp.
#include <gtest/gtest.h>

#include "core/io/Files.h"
#include "engine/out/ReproCompare.h"
#include "tests/engine/out/ReproTestSupport.h"

using namespace qm;
using core::ReproFile;
using Status = core::ReproFile::Status;
namespace out = qm::engine::out;

TEST(ReproCompare, CsvDifferenceNamesTheFirstDifferingLineAndRowCounts) {
    const std::string head = "date,id,qty\n";
    // `line` counts from 1 and includes the header, while the row counts leave the header out.
    // `folder` and `rerunText` are the texts of that line on each side, with no value where a side
    // has no such line.
    struct Case {
        const char* what;
        std::string saved, rerun;
        int64_t line, rowsSaved, rowsRerun;
        std::optional<std::string> folder, rerunText;
    };
    const std::vector<Case> cases = {
        {"a cell in the middle", head + "2024-01-02,1,10\n2024-01-03,1,20\n2024-01-04,1,30\n",
         head + "2024-01-02,1,10\n2024-01-03,1,21\n2024-01-04,1,30\n", 3, 3, 3, "2024-01-03,1,20", "2024-01-03,1,21"},
        {"the header", head + "2024-01-02,1,10\n", "date,id,quantity\n2024-01-02,1,10\n", 1, 1, 1, "date,id,qty",
         "date,id,quantity"},
        {"a row more in the rerun", head + "2024-01-02,1,10\n", head + "2024-01-02,1,10\n2024-01-03,1,5\n", 3, 1, 2,
         std::nullopt, "2024-01-03,1,5"},
        {"a row fewer in the rerun", head + "2024-01-02,1,10\n2024-01-03,1,5\n", head + "2024-01-02,1,10\n", 3, 2, 1,
         "2024-01-03,1,5", std::nullopt},
        {"only the last line feed", head + "2024-01-02,1,10\n", head + "2024-01-02,1,10", 2, 1, 1, "2024-01-02,1,10",
         "2024-01-02,1,10"},
        {"a carriage return kept", head + "2024-01-02,1,10\n", head + "2024-01-02,1,10\r\n", 2, 1, 1, "2024-01-02,1,10",
         "2024-01-02,1,10\r"},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to each failure message, since the checks below are shared by
        // all the cases.
        SCOPED_TRACE(c.what);
        const ReproFile f = out::compareFile("fills.csv", c.saved, c.rerun);
        EXPECT_EQ(f.file, "fills.csv");
        EXPECT_EQ(f.status, Status::different);
        ASSERT_TRUE(f.csv);
        EXPECT_EQ(f.csv->line, c.line);
        EXPECT_EQ(f.csv->rows.folder, c.rowsSaved);
        EXPECT_EQ(f.csv->rows.rerun, c.rowsRerun);
        EXPECT_EQ(f.csv->folder, c.folder);
        EXPECT_EQ(f.csv->rerun, c.rerunText);
        // Sizes and digests are given along with the differing line. They show that the files
        // differ even where the two line texts look equal.
        ASSERT_TRUE(f.bytes);
        EXPECT_EQ(f.bytes->size.folder, static_cast<int64_t>(c.saved.size()));
        EXPECT_EQ(f.bytes->size.rerun, static_cast<int64_t>(c.rerun.size()));
        // The contents differ in each case, if only by a line feed, so the digests have to differ
        // too.
        EXPECT_NE(f.bytes->sha256.folder, f.bytes->sha256.rerun);
        // The kind of detail follows the file's extension: a .csv gets a line and no JSON values.
        EXPECT_FALSE(f.json);
    }
}

TEST(ReproCompare, LongAndInvalidLinesStayValidBoundedText) {
    std::string saved = "k,v\n1," + std::string(10000, 'a') + "\xff\n";
    std::string rerun = "k,v\n1,b\n";
    const ReproFile f = out::compareFile("x.csv", saved, rerun);
    ASSERT_TRUE(f.csv && f.csv->folder);
    // The bound is in bytes and not in characters, and holds for the text as it stands in the
    // result.
    EXPECT_LE(f.csv->folder->size(), out::kReproLineBytes);
    // The reply can be written: the text is UTF-8.
    EXPECT_NO_THROW((void)f.toJson().dump());
}

// Nested values are named by their path, with a dot before a member and an index from 0 in
// brackets for an array element.
TEST(ReproCompare, JsonDifferenceListsDifferingValuesByKey) {
    const std::string saved = R"({"a":1,"b":{"c":"x","d":[1,2,3]},"gone":true,"n":4})";
    const std::string rerun = R"({"a":1,"b":{"c":"y","d":[1,5]},"n":4.0,"added":null})";
    const ReproFile f = out::compareFile("summary.json", saved, rerun);
    EXPECT_EQ(f.status, Status::different);
    ASSERT_TRUE(f.json);
    // `more` counts differing values left off the list, so 0 means the list is complete.
    EXPECT_EQ(f.json->more, 0);
    // A map makes the comparison independent of the list's order. A side without a value is
    // written as "-", which keeps it apart from a real null, written as "null".
    std::map<std::string, std::pair<std::string, std::string>> got;
    for (const auto& v : f.json->values)
        got[v.key] = {v.folder ? v.folder->json().dump() : "-", v.rerun ? v.rerun->json().dump() : "-"};
    // In b.d, [1,2,3] against [1,5] agrees at index 0, differs at 1 and has index 2 on the saved
    // side alone, which gives two entries. Equal values such as `a` aren't listed.
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"b.c", {"\"x\"", "\"y\""}},
        {"b.d[1]", {"2", "5"}},
        {"b.d[2]", {"3", "-"}},
        {"gone", {"true", "-"}},
        {"n", {"4", "4.0"}},  // a whole number written as a fraction is a difference
        {"added", {"-", "null"}},
    };
    EXPECT_EQ(got, want);
    // A null on one side is written as no value there.
    for (const auto& v : f.json->values)
        if (v.key == "added") {
            // In memory the rerun side does hold a null, as the map above shows. In the written
            // form its key is left out, so a reader can't tell it from a missing value.
            EXPECT_FALSE(v.toJson().contains("rerun"));
        }
}

TEST(ReproCompare, JsonListIsBoundedWithTheRestCounted) {
    core::Json a = core::Json::object(), b = core::Json::object();
    // Each key holds i on one side and i + 1 on the other, so all 25 values differ.
    for (int i = 0; i < 25; ++i) {
        std::string key = "k";
        key += std::to_string(i);
        a[key] = i;
        b[key] = i + 1;
    }
    const ReproFile f = out::compareFile("s.json", a.dump(), b.dump());
    ASSERT_TRUE(f.json);
    EXPECT_EQ(f.json->values.size(), out::kReproJsonValues);
    // The listed values and the rest must add up to 25, whatever the bound is set to.
    EXPECT_EQ(f.json->more, 25 - static_cast<int64_t>(out::kReproJsonValues));
    // k0 comes first by insertion and by name alike, so this doesn't decide between the two
    // orders.
    EXPECT_EQ(f.json->values.front().key, "k0");
}

TEST(ReproCompare, SameValuesWrittenDifferentlyAndOtherFilesGoBySizeAndDigest) {
    // The same JSON values with other spacing: no value differs, the bytes do.
    const ReproFile spaced = out::compareFile("m.json", "{\"a\":1}\n", "{ \"a\": 1 }\n");
    // The status goes by the bytes, so other spacing is enough for a difference. The list of JSON
    // values is left out when no value differs.
    EXPECT_EQ(spaced.status, Status::different);
    EXPECT_FALSE(spaced.json);
    EXPECT_TRUE(spaced.bytes);
    // Not JSON at all.
    EXPECT_FALSE(out::compareFile("m.json", "{", "}").json);

    const ReproFile script = out::compareFile("script.qlm", "abc", "abd");
    EXPECT_FALSE(script.csv);
    EXPECT_FALSE(script.json);
    ASSERT_TRUE(script.bytes);
    // The well-known SHA-256 of "abc", in lowercase hex. It pins that the digest is taken over the
    // plain bytes of the file.
    EXPECT_EQ(script.bytes->sha256.folder, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(script.bytes->size.folder, 3);

    const ReproFile same = out::compareFile("daily.csv", "x\n", "x\n");
    EXPECT_EQ(same.status, Status::same);
    // Equal contents need no details, so line, values and sizes are all left empty.
    EXPECT_FALSE(same.csv || same.json || same.bytes);
    // The saved content comes before the rerun's, and no value means the file isn't there. A file
    // in the rerun alone is new, and one in the saved folder alone is missing.
    EXPECT_EQ(out::compareFile("a.csv", std::nullopt, "x").status, Status::newFile);
    EXPECT_EQ(out::compareFile("a.csv", "x", std::nullopt).status, Status::missing);
}

TEST(ReproCompare, FoldersCompareEveryFileInPathOrderPassingOverHiddenOnesAndLinks) {
    namespace fs = std::filesystem;
    const fs::path a = reprotest::tempDir("cmp_a"), b = reprotest::tempDir("cmp_b");
    fs::create_directories(a / "scripts");
    fs::create_directories(b / "scripts");
    core::writeFileAtomically(a / "daily.csv", "d\n1\n");
    core::writeFileAtomically(b / "daily.csv", "d\n1\n");
    core::writeFileAtomically(a / "scripts/0.qlm", "x");
    core::writeFileAtomically(b / "scripts/0.qlm", "y");
    // Written to the saved folder alone, so it must come out as missing. The next file is in the
    // rerun alone and must come out as new.
    core::writeFileAtomically(a / "notes.txt", "n");
    core::writeFileAtomically(b / "extra.json", "{}");
    core::writeFileAtomically(a / ".DS_Store", "junk");
    // Also in the saved folder alone. It would be listed as missing if its name weren't passed to
    // compareFolders as one to leave out.
    core::writeFileAtomically(a / "random.json", "{}");
    // A link in the folder is not followed out of it.
    const fs::path outside = reprotest::tempDir("cmp_outside");
    fs::create_directories(outside);
    core::writeFileAtomically(outside / "secret.csv", "key\n1\n");
    // The link's own name is neither hidden nor passed over by name, so it would show up as
    // missing if links were compared like files.
    fs::create_symlink(outside / "secret.csv", a / "linked.csv");
    const auto files = out::compareFolders(a, b, {"random.json"});
    std::vector<std::pair<std::string, Status>> got;
    for (const auto& f : files) got.emplace_back(f.file, f.status);
    // Compared as a list, so the order counts: both folders' files are merged and sorted by path.
    // A file in a subfolder is named relative to the compared folder, with a slash.
    const std::vector<std::pair<std::string, Status>> want = {{"daily.csv", Status::same},
                                                              {"extra.json", Status::newFile},
                                                              {"notes.txt", Status::missing},
                                                              {"scripts/0.qlm", Status::different}};
    EXPECT_EQ(got, want);
}

TEST(ReproCompare, ManifestDiffersOnlyInItsEngineStamp) {
    // The line feed is a separate literal because \n inside a raw string would be a backslash and
    // an n.
    const std::string rerun = R"({"engine_version":"0.2.0","protocol_version":1,"config_hash":"ab"})" "\n";
    struct Case {
        const char* what;
        std::string saved;
        bool only;
    };
    // The engine version has to be different and everything else equal as text. Other spacing or
    // key order therefore gives false, although the remaining JSON values are equal. A manifest
    // without a version, or one that doesn't parse, gives false and no exception.
    const std::vector<Case> cases = {
        {"another version", R"({"engine_version":"0.1.0","protocol_version":1,"config_hash":"ab"})" "\n", true},
        {"the same version", rerun, false},
        {"another version and hash", R"({"engine_version":"0.1.0","protocol_version":1,"config_hash":"cd"})" "\n", false},
        {"other spacing", R"({"engine_version": "0.1.0","protocol_version":1,"config_hash":"ab"})" "\n", false},
        {"another key order", R"({"protocol_version":1,"engine_version":"0.1.0","config_hash":"ab"})" "\n", false},
        {"no version", R"({"protocol_version":1,"config_hash":"ab"})" "\n", false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(out::onlyEngineVersionDiffers(c.saved, rerun), c.only) << c.what;
}

// A rerun's manifest compared with one saved by an earlier engine leaves out what that engine
// didn't write: the stamps, and the version that says the files are stamped.
TEST(ReproCompare, ARerunsManifestLeavesOutWhatTheSavedEngineDidntWrite) {
    const std::string rerun = R"({"engine_version":"0.1.0","script_hash":"s","manifest_version":2,"files":{"a.csv":{"size":1,"sha256":"x"}}})" "\n";
    struct Case {
        const char* what;
        std::string saved, expected;
    };
    // The saved manifest's keys decide, not their values. In the second case its `files` is empty,
    // yet the rerun's stamps stay because the key is there, and `manifest_version` goes because
    // the key isn't.
    const std::vector<Case> cases = {
        {"saved before files were stamped", R"({"engine_version":"0.1.0","script_hash":"s"})" "\n",
         R"({"engine_version":"0.1.0","script_hash":"s"})" "\n"},
        {"saved with stamps, before their version", R"({"engine_version":"0.1.0","script_hash":"s","files":{}})" "\n",
         R"({"engine_version":"0.1.0","script_hash":"s","files":{"a.csv":{"size":1,"sha256":"x"}}})" "\n"},
        {"saved as the rerun writes it", rerun, rerun},
        {"not JSON", "{", rerun},
    };
    // The text has to match byte for byte, line feed included, as the result is meant to be
    // compared with the saved file.
    for (const auto& c : cases) EXPECT_EQ(out::manifestAsSaved(c.saved, rerun), c.expected) << c.what;
}
