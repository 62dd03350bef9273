// The run marks file and the runs view state that edits it: reading, the file's exact form, every
// edit, and how failures to read or save stop editing.
#include <gtest/gtest.h>

#include <fstream>

#include "core/io/Files.h"
#include "kit/History/RunLibrary.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectError.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;
using Tags = std::vector<std::string>;

namespace {

// Checks library.json, the file of run marks, at three levels. RunLibrary is tested for its
// reading rules, its exact text and its edits in memory. RunsViewState is tested for saving each
// change at once and for refusing further edits after a failed read or save until a reload
// succeeds. RunLibrary::apply is tested for merging one writer's changes into a state that another
// writer has changed. The fixture gives each test its own scratch folder and writes or reads the
// file there directly, so what is on disk is checked apart from what is in memory.
class RunMarks : public ::testing::Test {
protected:
    void put(const std::string& text) { std::ofstream(dir_.path() / "library.json", std::ios::binary) << text; }
    std::string file() const { return qm::core::readFile(dir_.path() / "library.json"); }
    bool hasFile() const { return fs::exists(dir_.path() / "library.json"); }
    // Turns the outcome into one string, so a case can compare the exact message or just check
    // that there was a problem.
    std::string loadProblem(const std::string& text) {
        put(text);
        try {
            RunLibrary::load(dir_.path());
        } catch (const ProjectError& e) {
            return e.message();
        }
        return "no problem";
    }
    qm::test::ScratchDir dir_{"run-marks"};
};

}  // namespace

TEST_F(RunMarks, LoadsWhatItSavesInItsOwnForm) {
    // A project without the file loads as an empty library, not as a failure.
    EXPECT_EQ(RunLibrary::load(dir_.path()), RunLibrary{});

    RunLibrary l;
    l.setFlag(true, {"r/1"});
    l.addTag("keep", {"r/1", "r2"});
    l.setNote("  a note \n", "r2");
    l.save(dir_.path());
    // The form is compared byte for byte: sorted keys, two-space indents, an unescaped slash in
    // "r/1" and a final line break. "flagged" is written even when false, while "note" appears
    // only when there is one, here with its outer spaces trimmed.
    EXPECT_EQ(file(),
              "{\n  \"format\": \"qlm-library\",\n  \"runs\": {\n    \"r/1\": {\n      \"flagged\": true,\n      \"tags\": [\n        \"keep\"\n      ]\n"
              "    },\n    \"r2\": {\n      \"flagged\": false,\n      \"note\": \"a note\",\n      \"tags\": [\n        \"keep\"\n      ]\n    }\n  },\n"
              "  \"version\": 1\n}\n");
    EXPECT_EQ(RunLibrary::load(dir_.path()), l);

    // Baselines alone still write the runs object.
    RunLibrary b;
    b.setBaseline("r2", "trend");
    b.save(dir_.path());
    const auto j = qm::core::parseJson(file());
    EXPECT_EQ(j["runs"], qm::core::Json::object());
    EXPECT_EQ(j["baselines"]["trend"], "r2");

    // Nothing marked removes the file; saving again with no file is fine.
    RunLibrary{}.save(dir_.path());
    EXPECT_FALSE(hasFile());
    RunLibrary{}.save(dir_.path());
    EXPECT_FALSE(hasFile());
}

TEST_F(RunMarks, ReadingRulesAndProblems) {
    put(R"({"format":"qlm-library","version":1})");
    EXPECT_EQ(RunLibrary::load(dir_.path()), RunLibrary{});
    // Null counts the same as a missing key for both objects.
    put(R"({"format":"qlm-library","version":1,"runs":null,"baselines":null})");
    EXPECT_EQ(RunLibrary::load(dir_.path()), RunLibrary{});
    // An unknown key inside a run is tolerated and then lost at the next save. An unknown key at
    // the top level makes the whole file unreadable, as the "color" case shows.
    put(R"({"format":"qlm-library","version":1,"runs":{"a":{"flagged":true,"tags":[],"stars":5,"note":null}}})");
    const RunLibrary extra = RunLibrary::load(dir_.path());
    EXPECT_TRUE(extra.marks("a").flagged);
    EXPECT_FALSE(extra.marks("a").note);
    extra.save(dir_.path());
    EXPECT_EQ(file().find("stars"), std::string::npos);

    EXPECT_EQ(loadProblem(R"({"format":"qlm-library","version":1,"color":"red"})"),
              "library.json can\u2019t be read: color: unknown key `color`");
    EXPECT_EQ(loadProblem(R"({"format":"qlm-library","version":2})"),
              "library.json can\u2019t be read: not a version 1 Quillmar library (qlm-library 2)");
    EXPECT_EQ(loadProblem(R"({"format":"qlm-project","version":2})"),
              "library.json can\u2019t be read: not a version 1 Quillmar library (qlm-project 2)");
    // Both "tags" and "flagged" are required in a run's entry; the case after this one leaves out
    // "flagged".
    EXPECT_EQ(loadProblem(R"({"format":"qlm-library","version":1,"runs":{"r":{"flagged":true}}})"),
              "library.json can\u2019t be read: runs.r: missing key `tags`");
    EXPECT_NE(loadProblem(R"({"format":"qlm-library","version":1,"runs":{"r":{"tags":[]}}})"), "no problem");
    EXPECT_NE(loadProblem("{"), "no problem");
}

TEST_F(RunMarks, Edits) {
    RunLibrary l;
    l.addTag("  keep \n", {"A", "B"});
    EXPECT_EQ(l.marks("A").tags, Tags{"keep"});
    EXPECT_EQ(l.marks("B").tags, Tags{"keep"});
    const RunLibrary before = l;
    l.addTag("keep", {"A"});
    // A blank tag is ignored and must not create an empty entry for C either, which the comparison
    // with `before` would show.
    l.addTag("   ", {"A", "C"});
    EXPECT_EQ(l, before);

    RunLibrary order;
    for (const char* t : {"beta", "Alpha", "alpha"}) order.addTag(t, {"R"});
    // Letters sort first without regard to case and then with capitals ahead, so the two forms of
    // alpha stay together before beta.
    EXPECT_EQ(order.marks("R").tags, (Tags{"Alpha", "alpha", "beta"}));
    order.addTag("tag10", {"S"});
    order.addTag("tag9", {"S"});
    const Tags all = order.tags();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back(), "tag10");                     // digits compare by value
    EXPECT_EQ(all[2], "beta");                          // after both forms of alpha

    // Unlike adding, removing takes the name exactly as given, so "keep " with its space matches
    // nothing.
    l.removeTag("keep ", {"A"});
    EXPECT_EQ(l.marks("A").tags, Tags{"keep"});
    l.removeTag("keep", {"A"});
    // A run that loses its last mark loses its entry as well.
    EXPECT_FALSE(l.runs.count("A"));

    RunLibrary flags;
    flags.setFlag(true, {"A"});
    flags.setFlag(false, {"A"});
    EXPECT_TRUE(flags.runs.empty());
    flags.addTag("x", {"B"});
    flags.setFlag(true, {"B"});
    flags.setFlag(false, {"B"});
    // B still has a tag, so clearing the flag keeps the entry.
    ASSERT_TRUE(flags.runs.count("B"));
    EXPECT_FALSE(flags.marks("B").flagged);

    RunLibrary notes;
    notes.setNote("hello", "A");
    // A blank note removes the note, and with it the entry, since A had no other mark.
    notes.setNote("  ", "A");
    EXPECT_TRUE(notes.runs.empty());
    // setMarks skips the tidying the other edits do: the tags stay unsorted and the empty note
    // stays an empty string instead of becoming none.
    notes.setMarks(RunLibrary::Marks{false, {"z", "a"}, std::string("")}, "B");
    EXPECT_EQ(notes.marks("B").tags, (Tags{"z", "a"}));  // kept exactly as given
    EXPECT_EQ(notes.marks("B").note, std::optional<std::string>(""));

    RunLibrary keep;
    keep.setFlag(true, {"A", "B"});
    keep.setBaseline("B", "trend");
    keep.setBaseline("A", "rsi");
    // Dropping B also drops the baseline "trend" that pointed to it, so no baseline is left naming
    // a run that is gone.
    keep.keepOnly({"A"});
    EXPECT_EQ(keep.runs.size(), 1u);
    EXPECT_EQ(keep.baselines, (std::map<std::string, std::string>{{"rsi", "A"}}));
    keep.setBaseline(std::nullopt, "rsi");
    EXPECT_TRUE(keep.baselines.empty());
}

TEST_F(RunMarks, ViewStateSavesEveryEditAndTogglesBothWays) {
    RunsViewState state(dir_.path());
    state.reload();
    EXPECT_FALSE(state.problem());
    int changes = 0;
    QObject::connect(&state, &RunsViewState::libraryChanged, [&] { ++changes; });

    state.toggleFlag({"A"});
    EXPECT_TRUE(hasFile());
    EXPECT_TRUE(RunLibrary::load(dir_.path()).marks("A").flagged);
    state.toggleFlag({"A", "B"});  // B is not flagged: both end flagged
    EXPECT_TRUE(state.library().marks("A").flagged && state.library().marks("B").flagged);
    // With every given run flagged, the toggle clears them all. That leaves nothing marked, so the
    // file is removed as well.
    state.toggleFlag({"A", "B"});
    EXPECT_TRUE(state.library().runs.empty());
    EXPECT_FALSE(hasFile());
    // Each of the three toggles sends one notice, however many runs it changes.
    EXPECT_EQ(changes, 3);

    state.toggleTag("keep", {"A"});
    // Tags follow the same rule as flags: B lacks the tag, so both end up with it, and only the
    // next toggle takes it away.
    state.toggleTag("keep", {"A", "B"});
    EXPECT_EQ(state.library().marks("B").tags, Tags{"keep"});
    state.toggleTag("keep", {"A", "B"});
    EXPECT_TRUE(state.library().runs.empty());

    // An edit that changes nothing writes nothing.
    const int before = changes;
    state.mark([](RunLibrary&) {});
    state.toggleFlag({});
    EXPECT_EQ(changes, before);
}

TEST_F(RunMarks, AFileThatFailsToLoadIsNeverOverwritten) {
    // The runs are the same as in the good file, and only the extra top-level key makes it
    // unreadable. Writing over it would destroy marks a person could still recover.
    const std::string damaged = R"({"format":"qlm-library","version":1,"runs":{"A":{"flagged":true,"tags":["k"]}},"color":1})";
    put(R"({"format":"qlm-library","version":1,"runs":{"A":{"flagged":true,"tags":["k"]}}})");
    RunsViewState state(dir_.path());
    state.reload();
    ASSERT_TRUE(state.library().marks("A").flagged);
    put(damaged);
    state.reload();
    ASSERT_TRUE(state.problem());
    EXPECT_EQ(*state.problem(), "library.json can\u2019t be read: color: unknown key `color`");
    EXPECT_TRUE(state.library().marks("A").flagged);  // the last good copy stays shown
    state.toggleFlag({"A"});
    state.mark([](RunLibrary& l) { l.setNote("x", "B"); });
    // Both edits were refused while the problem stands, so the file is unchanged to the last byte.
    EXPECT_EQ(file(), damaged);

    put(R"({"format":"qlm-library","version":1})");
    state.reload();
    EXPECT_FALSE(state.problem());
    // The reload replaced the old copy with an empty library, so this toggle sets A's flag instead
    // of clearing it.
    state.toggleFlag({"A"});
    EXPECT_TRUE(RunLibrary::load(dir_.path()).marks("A").flagged);
}

TEST_F(RunMarks, ASaveThatFailsKeepsTheShownMarksAndStopsEditing) {
    // A folder in the file's place makes every write fail, whoever runs the test.
    fs::create_directories(dir_.path() / "library.json" / "inside");
    RunsViewState state(dir_.path());
    state.toggleFlag({"A"});
    // An edit is shown only once it has been saved, so the failed save leaves A unflagged.
    EXPECT_FALSE(state.library().marks("A").flagged);
    ASSERT_TRUE(state.problem());
    // Only the start is compared, because the rest is the reason for the failure and can differ
    // between systems.
    EXPECT_EQ(state.problem()->rfind("library.json can\u2019t be saved: ", 0), 0u) << *state.problem();
    fs::remove_all(dir_.path() / "library.json");
    state.toggleFlag({"A"});
    EXPECT_FALSE(hasFile());  // refused until the runs are reloaded
    state.reload();
    EXPECT_FALSE(state.problem());
    state.toggleFlag({"A"});
    EXPECT_TRUE(hasFile());
}

// Shows a three-way merge: apply takes the differences from `before` to `after` and makes just
// those in the library it is called on. Replacing the whole library with `after` would lose what
// the other writer added in the meantime.
TEST(RunLibraryApply, MakesOnlyTheChangesBetweenTwoStatesMarkByMark) {
    RunLibrary before, theirs;
    before.setFlag(true, {"r1"});
    before.addTag("keep", {"r1", "r2"});
    before.setNote("old", "r1");
    before.setBaseline(std::string("r1"), "alpha");
    theirs = before;  // another writer, since: a flag, a tag, a baseline of its own
    theirs.setFlag(true, {"r3"});
    theirs.addTag("check", {"r1"});
    theirs.setBaseline(std::string("r3"), "beta");

    RunLibrary after = before;  // this writer: unflags r1, swaps r2's tag, drops r1's note and alpha's baseline
    after.setFlag(false, {"r1"});
    after.removeTag("keep", {"r2"});
    after.addTag("again", {"r2"});
    after.setNote("", "r1");
    after.setBaseline(std::nullopt, "alpha");

    RunLibrary merged = theirs;
    merged.apply(before, after);
    // The flag and the note go because this writer removed them. "check" stays from the other
    // writer, and "keep" stays because neither side touched it on r1.
    EXPECT_EQ(merged.marks("r1"), (RunLibrary::Marks{false, Tags{"check", "keep"}, std::nullopt}));
    EXPECT_EQ(merged.marks("r2"), (RunLibrary::Marks{false, Tags{"again"}, std::nullopt}));
    // r3 is in neither `before` nor `after`, so it isn't mistaken for a run that this writer
    // removed.
    EXPECT_EQ(merged.marks("r3"), (RunLibrary::Marks{true, {}, std::nullopt}));
    EXPECT_EQ(merged.baselines, (std::map<std::string, std::string>{{"beta", "r3"}}));

    // No change applies nothing; a run whose marks all went is gone from the file.
    RunLibrary same = theirs;
    same.apply(before, before);
    EXPECT_EQ(same, theirs);
    RunLibrary cleared = before;
    // Keeping no runs empties the marks and the baselines, so the difference applied below is the
    // removal of everything in `before`.
    cleared.keepOnly({});
    RunLibrary emptied = before;
    emptied.apply(before, cleared);
    EXPECT_TRUE(emptied.runs.empty());
    EXPECT_TRUE(emptied.baselines.empty());
}
