// Moving runs to the Trash from the project model: the notice, the undo that puts them back with
// flag, tags, note and baseline, the redo that moves them again, and the sentences of a put-back
// that cannot happen.
#include "ProjectFlowsSupport.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRuns.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

struct TrashFolder {
    test::ScratchDir dir{"trash-flow"};
    fs::path root = dir / "P";
    fs::path trash = dir / "Trash" / "files";
    TrashFolder() {
        Project::create(root, ProjectFile{});
        fs::create_directories(trash);
        fs::create_directories(dir / "Trash" / "info");
        for (const char* name : {"20240101-000000-alpha-0001", "20240102-000000-alpha-0001", "20240103-000000-beta-0001"}) {
            fs::create_directories(root / "runs" / name);
            core::writeFileAtomically(root / "runs" / name / "manifest.json", "{}");
        }
    }
    // Moves into the scratch Trash, refusing the folder named `refuse`.
    std::function<fs::path(const fs::path&)> mover(std::string refuse = {}) {
        return [this, refuse](const fs::path& item) {
            if (item.filename() == refuse) throw std::runtime_error("The disk is locked.");
            const fs::path to = trash / item.filename();
            fs::rename(item, to);
            core::writeFileAtomically(dir / "Trash" / "info" / (item.filename().string() + ".trashinfo"), "[Trash Info]\n");
            return to;
        };
    }
};

struct Undos {
    std::vector<std::pair<std::string, std::function<void()>>> actions;
    void attach(ProjectModel& m) {
        m.undo().registrar = [this](const std::string& name, std::function<void()> undo) {
            actions.emplace_back(name, std::move(undo));
        };
    }
    void runLast() {
        auto action = actions.back().second;
        actions.pop_back();
        action();
    }
};

class RunTrashFlow : public ProjectFlowTest {};

}  // namespace

TEST_F(RunTrashFlow, UndoPutsRunsBackWithTheirMarksAndRedoMovesThemAgain) {
    TrashFolder f;
    ProjectModel& m = open(f.root);
    Undos undos;
    undos.attach(m);
    std::vector<std::string> alerts;
    m.showAlert = [&](const std::string& s) { alerts.push_back(s); };
    m.moveToTrash = f.mover();
    const std::string a1 = "20240101-000000-alpha-0001", a2 = "20240102-000000-alpha-0001";
    m.runsView().mark([&](RunLibrary& l) {
        l.setFlag(true, {a1});
        l.addTag("keep", {a1, a2});
        l.setNote("first try", a1);
        l.setBaseline(a1, "alpha");
    });
    m.setSelection(SidebarItem::history());

    m.runLibrary().trashRuns({a1, a2});
    EXPECT_EQ(m.runs().size(), 1u);
    EXPECT_TRUE(fs::exists(f.trash / a1));
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved 2 runs to the Trash.");
    EXPECT_EQ(m.undo().undoNotice()->action, "Move to Trash");
    EXPECT_TRUE(m.runsView().library().runs.empty());
    EXPECT_TRUE(m.runsView().library().baselines.empty());

    ASSERT_EQ(undos.actions.size(), 1u);
    undos.runLast();  // Undo
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(m.runs().size(), 3u);
    EXPECT_FALSE(fs::exists(f.dir / "Trash" / "info" / (a1 + ".trashinfo")));
    const RunLibrary::Marks back = m.runsView().library().marks(a1);
    EXPECT_TRUE(back.flagged);
    EXPECT_EQ(back.tags, std::vector<std::string>{"keep"});
    EXPECT_EQ(back.note, std::optional<std::string>("first try"));
    EXPECT_EQ(m.runsView().library().baselines.at("alpha"), a1);
    EXPECT_EQ(m.runLibrary().selectedRunIDs(), (std::set<std::string>{a1, a2}));

    ASSERT_EQ(undos.actions.size(), 1u);
    undos.runLast();  // Redo
    EXPECT_EQ(m.runs().size(), 1u);
    EXPECT_TRUE(fs::exists(f.trash / a2));
}

TEST_F(RunTrashFlow, PartialMovesAndRefusedPutBacks) {
    TrashFolder f;
    ProjectModel& m = open(f.root);
    Undos undos;
    undos.attach(m);
    std::vector<std::string> alerts;
    m.showAlert = [&](const std::string& s) { alerts.push_back(s); };
    const std::string a1 = "20240101-000000-alpha-0001", a2 = "20240102-000000-alpha-0001",
                      b = "20240103-000000-beta-0001";
    m.moveToTrash = f.mover(b);
    m.runsView().mark([&](RunLibrary& l) { l.setFlag(true, {a1}); });
    try {
        m.runLibrary().trashRuns({a1, a2, b});
        FAIL() << "no failure";
    } catch (const RunDeletion::Failure& e) {
        // Named as the deletion question names it, by its number among its script's runs.
        EXPECT_EQ(e.errorDescription(), "Run 1 of beta couldn\u2019t be deleted. The disk is locked.");
    }
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved 2 runs to the Trash.");
    // The marks stay as they were when a removal failed.
    EXPECT_TRUE(m.runsView().library().marks(a1).flagged);

    // One run left the Trash, another name was taken meanwhile.
    fs::remove_all(f.trash / a1);
    fs::create_directories(f.root / "runs" / a2);
    core::writeFileAtomically(f.root / "runs" / a2 / "manifest.json", "{\"new\":1}");
    undos.runLast();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "\u201c" + a1 + "\u201d is no longer in the Trash, so it can\u2019t be put back.");
    EXPECT_EQ(core::readFile(f.root / "runs" / a2 / "manifest.json"), "{\"new\":1}");
    EXPECT_TRUE(fs::exists(f.trash / a2));
    EXPECT_TRUE(undos.actions.empty());  // nothing came back, so nothing to redo
}

TEST_F(RunTrashFlow, OneRunsNoticeNamesItsScriptAndNoTrashMeansNoNotice) {
    TrashFolder f;
    ProjectModel& m = open(f.root);
    Undos undos;
    undos.attach(m);
    const std::string b = "20240103-000000-beta-0001";
    EXPECT_THROW(m.runLibrary().trashRuns({b}), RunDeletion::Failure);  // no Trash to move to
    EXPECT_FALSE(m.undo().undoNotice());
    EXPECT_TRUE(fs::exists(f.root / "runs" / b));
    m.moveToTrash = f.mover();
    m.runLibrary().trashRuns({b, "no such run"});
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved a run of beta to the Trash.");
    // The notice's Undo only undoes when the next undo is still the move.
    m.undo().undoFromNotice([] { return std::optional<std::string>("Typing"); }, [&] { undos.runLast(); });
    EXPECT_FALSE(m.undo().undoNotice());
    EXPECT_FALSE(fs::exists(f.root / "runs" / b));
}

TEST_F(RunTrashFlow, TwoWindowsOnOneProjectKeepEachOthersMarks) {
    // Each window holds the marks it read; both write the one "library.json", as two processes do.
    TrashFolder f;
    ProjectModel& one = open(f.root);
    ProjectModel& two = open(f.root);
    Undos undos;
    undos.attach(one);
    one.moveToTrash = f.mover();
    const std::string a1 = "20240101-000000-alpha-0001", a2 = "20240102-000000-alpha-0001",
                      b1 = "20240103-000000-beta-0001";
    auto onDisk = [&] { return RunLibrary::load(f.root); };

    one.runsView().toggleFlag({a1});
    two.runsView().toggleFlag({a2});
    one.runsView().toggleTag("keep", {a1, b1});
    two.runsView().toggleTag("check", {b1});
    two.runsView().mark([&](RunLibrary& l) { l.setNote("second look", a2); });
    EXPECT_TRUE(onDisk().marks(a1).flagged);
    EXPECT_TRUE(onDisk().marks(a2).flagged);
    EXPECT_EQ(onDisk().marks(b1).tags, (std::vector<std::string>{"check", "keep"}));
    EXPECT_EQ(onDisk().marks(a2).note, "second look");
    EXPECT_EQ(two.runsView().library(), onDisk()) << "a window shows what it wrote, the other's marks with it";

    // Taking a tag off in one window leaves the other's tag on the same run.
    one.runsView().toggleTag("keep", {b1});
    EXPECT_EQ(onDisk().marks(b1).tags, std::vector<std::string>{"check"});

    // Trashing a run the other window marked drops only that run's marks; the undo brings them back.
    one.contents().reloadRuns();
    one.runLibrary().trashRuns({a2});
    EXPECT_FALSE(onDisk().runs.count(a2));
    EXPECT_TRUE(onDisk().marks(a1).flagged);
    EXPECT_EQ(onDisk().marks(b1).tags, std::vector<std::string>{"check"});
    two.runsView().toggleFlag({b1});  // the other window goes on marking meanwhile
    undos.runLast();
    EXPECT_TRUE(onDisk().marks(a2).flagged);
    EXPECT_EQ(onDisk().marks(a2).note, "second look");
    EXPECT_TRUE(onDisk().marks(b1).flagged);
    EXPECT_TRUE(onDisk().marks(a1).flagged);

    // A file that can't be read refuses the change, says so and is left as it is.
    core::writeFileAtomically(f.root / "library.json", "{\"format\": \"qlm-lib");
    two.runsView().toggleFlag({a1});
    ASSERT_TRUE(two.runsView().problem());
    EXPECT_EQ(two.runsView().problem()->rfind("library.json can\u2019t be saved: the file there can\u2019t be read (", 0), 0u)
        << *two.runsView().problem();
    EXPECT_EQ(core::readFile(f.root / "library.json"), "{\"format\": \"qlm-lib");
}

// A run put back after its script was renamed, and its old name given to another script, is the
// renamed script's run again, with its baseline, now and after the project is opened again.
TEST_F(RunTrashFlow, ARunPutBackFollowsItsScriptsRenames) {
    TrashFolder f;
    core::writeFileAtomically(f.root / "alpha.qlm", "// alpha\n");
    core::writeFileAtomically(f.root / "beta.qlm", "// beta\n");
    ProjectModel& m = open(f.root);
    Undos undos;
    undos.attach(m);
    m.moveToTrash = f.mover();
    const std::string a1 = "20240101-000000-alpha-0001", a2 = "20240102-000000-alpha-0001",
                      b = "20240103-000000-beta-0001";
    m.runsView().mark([&](RunLibrary& l) { l.setBaseline(a1, "alpha"); });
    auto ownerOf = [&](const std::string& run) {
        for (const auto& r : m.runs())
            if (r.id() == run) return r.script;
        return std::string("(not listed)");
    };

    m.runLibrary().trashRuns({a1});
    m.scriptActions().renameScript(script(m, "alpha"), "tmp");
    m.scriptActions().renameScript(script(m, "beta"), "alpha");
    EXPECT_EQ(ownerOf(a2), "tmp");
    EXPECT_EQ(ownerOf(b), "alpha");

    ASSERT_EQ(undos.actions.size(), 1u);
    undos.runLast();  // Undo
    EXPECT_EQ(ownerOf(a1), "tmp") << "the run came back as another script's";
    EXPECT_EQ(m.runsView().library().baselines.count("alpha"), 0u);
    EXPECT_EQ(m.runsView().library().baselines.count("tmp") ? m.runsView().library().baselines.at("tmp") : "", a1);
    for (const auto& r : Project::load(f.root).runs())
        EXPECT_EQ(r.script, r.id() == b ? "alpha" : "tmp") << r.id();
}
