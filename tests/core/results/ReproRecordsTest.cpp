/*
 * Checks the records that report whether a run came out the same when repeated, for one folder and
 * for many. Literal answers are decoded and inspected, including nested details that are present
 * for some files and absent for others. Other answers break one rule at a time or leave a key out
 * and must be refused; here only the fact of an error is checked, not its text. A last test covers
 * how a folder's short name is taken from its path.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/ReproAllResult.h"
#include "core/results/ReproResult.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;
using qm::test::written;

namespace {

// files is the JSON text of the array. tail lands after it at the top level, so it must be empty
// or begin with a comma.
std::string reproAnswer(const std::string& verdict, const std::string& files, const std::string& tail = "") {
    return R"({"verdict":")" + verdict + R"(","reproduced":false,"kind":"run","engine":{"now":"0.2.0"},"files":)" + files +
           tail + "}";
}

}  // namespace

TEST(ReproResult, ReadsFilesWithTheirDetails) {
    // The entries go from a bare name and status to nested csv, bytes and json details. The key
    // `unknown` in the last entry, like `extra` in the tail below, must be passed over without an
    // error.
    const std::string files = R"([)"
                              R"({"file":"a.csv","status":"same"},)"
                              R"({"file":"trades.csv","status":"different","csv":{"rows":{"folder":3,"rerun":3},"line":3,"folder":"1,x","rerun":null},)"
                              R"("bytes":{"size":{"folder":10,"rerun":11},"sha256":{"folder":"aa","rerun":"bb"}}},)"
                              R"({"file":"s.json","status":"different","json":{"values":[{"key":"k","folder":null,"rerun":[1]}],"more":2}},)"
                              R"({"file":"n.txt","status":"missing"},)"
                              R"({"file":"x.csv","status":"new","unknown":1}])";
    auto r = decode<ReproResult>(reproAnswer("different", files, R"(,"data":{"through":"2024-05-31"},"extra":true)"));
    EXPECT_EQ(r.verdict, ReproVerdict::different);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->through, (Day{2024, 5, 31}));
    // The engine object holds `now` alone, so its other side is absent.
    EXPECT_FALSE(r.engine.folder);
    // Stops the test here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(r.files.size(), 5u);
    ASSERT_TRUE(r.files[1].csv);
    EXPECT_EQ(r.files[1].csv->folder, "1,x");
    EXPECT_FALSE(r.files[1].csv->rerun);
    EXPECT_EQ(r.files[1].bytes->size.rerun, 11);
    ASSERT_TRUE(r.files[2].json);
    EXPECT_FALSE(r.files[2].json->values[0].folder);  // null reads as absent
    EXPECT_EQ(r.files[2].json->more, 2);
    EXPECT_FALSE(r.files[0].csv || r.files[0].json || r.files[0].bytes);
    // The files that did not come out the same, in order.
    std::vector<std::string> differing;
    for (const auto& f : r.differing()) differing.push_back(f.file);
    // A missing or new file counts as differing just like a changed one, so of the five entries
    // only a.csv drops out.
    EXPECT_EQ(differing, (std::vector<std::string>{"trades.csv", "s.json", "n.txt", "x.csv"}));
    EXPECT_EQ(roundTrip(r), r);
    // Absent optionals are left out, never written as null.
    EXPECT_EQ(written(r.files[0]), R"({"file":"a.csv","status":"same"})");
    // The input had "folder":null. It was read as absent, so the written text is shorter than what
    // came in.
    EXPECT_EQ(written(r.files[2].json->values[0]), R"({"key":"k","rerun":[1]})");
}

TEST(ReproResult, UnreadableAnswers) {
    // `same` is a status of a file and not a verdict, so it is refused in this place.
    EXPECT_TRUE(decodeError<ReproResult>(reproAnswer("same", "[]")));
    EXPECT_TRUE(decodeError<ReproResult>(R"({"verdict":"identical","kind":"run","engine":{"now":"1"},"files":[]})"));
    EXPECT_TRUE(decodeError<ReproResult>(reproAnswer("data", "[]", R"(,"data":{"through":"2024-5-31"})")));
    EXPECT_TRUE(decodeError<ReproResult>(reproAnswer("data", R"([{"file":"a","status":"changed"}])")));
    // The row counts need both sides; `rerun` is left out here.
    EXPECT_TRUE(decodeError<ReproResult>(reproAnswer("data", R"([{"file":"a","status":"different","csv":{"rows":{"folder":1},"line":1}}])")));
    EXPECT_TRUE(decodeError<ReproResult>(reproAnswer("data", R"([{"file":"a","status":"different","csv":{"rows":{"folder":1,"rerun":1},"line":1.5}}])")));
    // The same body with another verdict reads, so the empty file list and the fixed fields are
    // not what gets the first answer refused.
    EXPECT_FALSE(decodeError<ReproResult>(reproAnswer("lockbox", "[]")));
}

TEST(ReproAllResult, ReadsFoldersAndCounts) {
    const std::string answer =
        R"({"engine":"0.2.0","folders":[)"
        R"({"folder":"runs/demo","verdict":"unchecked","reason":"Made on other data"},)"
        R"({"folder":"runs/b","kind":"run","engine":"0.1.0","verdict":"different","differing":2,"first":{"file":"fills.csv","status":"missing"}}],)"
        R"("counts":{"identical":0,"provenance":0,"different":1,"unchecked":1},"total":"2 runs"})";
    auto r = decode<ReproAllResult>(answer);
    ASSERT_EQ(r.folders.size(), 2u);
    EXPECT_EQ(r.folders[0].verdict, ReproAllVerdict::unchecked);
    // The first folder gives a reason and no comparison, so these must be absent and not zero or
    // empty.
    EXPECT_FALSE(r.folders[0].differing || r.folders[0].first || r.folders[0].kind);
    EXPECT_EQ(r.folders[1].first->status, ReproFileStatus::missing);
    EXPECT_EQ(r.counts.different, 1);
    EXPECT_EQ(roundTrip(r), r);
    // Everything but `total` is given. The next answer has it, and there the quoted count "0" is
    // the fault.
    EXPECT_TRUE(decodeError<ReproAllResult>(R"({"engine":"1","folders":[],"counts":{"identical":0,"provenance":0,"different":0,"unchecked":0}})"));
    EXPECT_TRUE(decodeError<ReproAllResult>(
        R"({"engine":"1","folders":[],"counts":{"identical":"0","provenance":0,"different":0,"unchecked":0},"total":""})"));
    // The folder entry may lack kind, engine and reason, as the entries above show, so it is the
    // verdict `data` that is refused.
    EXPECT_TRUE(decodeError<ReproAllResult>(
        R"({"engine":"1","folders":[{"folder":"a","verdict":"data"}],"counts":{"identical":0,"provenance":0,"different":0,"unchecked":0},"total":""})"));
}

TEST(ReproAllResult, FolderNameIsTheLastPiece) {
    // Slashes at the end do not count: a/b/ gives b and //x// gives x. A path that is empty or
    // only a slash gives an empty name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"runs/demo", "demo"}, {"a/b/", "b"}, {"", ""}, {"/", ""}, {"//x//", "x"}, {"plain", "plain"}};
    for (const auto& [path, name] : cases) {
        ReproAllFolder f;
        f.folder = path;
        EXPECT_EQ(f.name(), name) << path;
    }
}
