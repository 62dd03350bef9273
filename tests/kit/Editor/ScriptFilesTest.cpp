// New scripts from templates, typed names, renaming, duplicating and removing scripts.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "EditorPrint.h"
#include "core/io/Files.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/Editor/ScriptSyntax.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Runs ScriptFiles against real files in a temporary folder, with a fresh directory and an
// in-memory project for each test. Files go onto disk through put, while settings go straight into
// project.file.scripts, keyed by the path relative to the project folder. The tests then look at
// both places, because renaming, duplicating and removing a script must keep the file and its
// settings entry in step, also when the operation is refused or fails halfway.
struct ScriptFolder : ::testing::Test {
    QTemporaryDir dir;
    Project project;
    void SetUp() override { project.folder = dir.path().toStdString(); }
    // Parent folders are made first because an ofstream creates no directories. The unnamed stream
    // closes at the end of its statement, so the bytes are on disk before the next call reads
    // them.
    void put(const std::string& rel, const std::string& bytes = "x") {
        fs::create_directories((project.folder / rel).parent_path());
        std::ofstream(project.folder / rel) << bytes;
    }
    ScriptFile script(const std::string& rel) { return ScriptFile{rel, project.folder / rel}; }
    // Different values make settings that compare unequal, so a test can tell which script's
    // settings ended up under a key.
    ScriptSettings settings(double v) {
        ScriptSettings s;
        s.params["len"] = v;
        return s;
    }
    // Folds an accepted name and a refusal into one string, so a table row can hold either. Any
    // exception but ProjectError escapes and fails the test.
    std::string refusal(const std::string& typed) {
        try {
            return ScriptFiles::scriptFileName(typed);
        } catch (const ProjectError& e) {
            return std::string("refused: ") + e.what();
        }
    }
};

}  // namespace

TEST_F(ScriptFolder, NewScriptsTakeTheFirstFreeName) {
    EXPECT_EQ(ScriptFiles::createScript(project).relativePath, "untitled.qlm");
    // The first call has already written its file, so the same request now moves on to number 2.
    // Scans count from their own base name and start without a number.
    EXPECT_EQ(ScriptFiles::createScript(project).relativePath, "untitled 2.qlm");
    EXPECT_EQ(ScriptFiles::createScan(project).relativePath, "untitled scan.qlm");
    EXPECT_EQ(core::readFile(project.folder / "untitled.qlm"), ScriptTemplate::text());
    EXPECT_EQ(core::readFile(project.folder / "untitled scan.qlm"), ScanTemplate::text());
    QTemporaryDir other;
    project.folder = other.path().toStdString();
    // A gap in the numbers is filled from the bottom, and a file of the same name in a subfolder
    // doesn't take the name here.
    put("untitled 3.qlm");
    put("sub/untitled.qlm");
    EXPECT_EQ(ScriptFiles::createScript(project).relativePath, "untitled.qlm");
}

TEST_F(ScriptFolder, TemplatesAreAsTheySay) {
    const QString strategy = QString::fromStdString(ScriptTemplate::text());
    EXPECT_EQ(strategy.count(u'\n'), 12);
    EXPECT_TRUE(strategy.contains("strategy \"New strategy\" {\n  universe   all\n"));
    EXPECT_TRUE(strategy.endsWith("  param      lookback = 50 in 20..200 step 10\n}\n"));
    const QString scan = QString::fromStdString(ScanTemplate::text());
    EXPECT_EQ(scan.count(u'\n'), 10);
    EXPECT_TRUE(scan.contains("scan \"New scan\" {\n"));
    // Its param is a param to the editor.
    EXPECT_TRUE(ScriptSyntax::symbol(strategy.indexOf("lookback"), strategy)->isParam);
}

TEST_F(ScriptFolder, TypedNames) {
    struct Case {
        const char* typed;
        std::string want;
    };
    const std::string needs = "refused: A script needs a name.";
    // Outer white space goes first, then the extension in any case, then the space left before it:
    // "x .qlm" becomes "x " and then "x.qlm". With ".qlm" nothing is left after that, so it's
    // refused as empty and not as a hidden file.
    for (const Case& c : std::vector<Case>{{"  My Test.QLM \n", "My Test.qlm"},
                                           {".qlm", needs},
                                           {"   ", needs},
                                           {"x .qlm", "x.qlm"},
                                           {"a/b", "refused: A script name can\u2019t contain \u201C/\u201D or \u201C:\u201D."},
                                           {"a:b", "refused: A script name can\u2019t contain \u201C/\u201D or \u201C:\u201D."},
                                           {".hidden", "refused: A script name can\u2019t start with \u201C.\u201D: the file would be hidden."}})
        EXPECT_EQ(refusal(c.typed), c.want) << c.typed;
}

TEST_F(ScriptFolder, RenameMovesFileAndSettings) {
    put("trend.qlm", "t");
    put("scans/a.qlm", "a");
    put("b.qlm", "b");
    project.file.scripts["scans/a.qlm"] = settings(1);
    project.file.scripts["trend.qlm"] = settings(2);
    // The script's own file doesn't count as a collision, with or without the extension and
    // whatever its case.
    for (const char* same : {"trend", "trend.qlm", "trend.QLM"})
        EXPECT_EQ(ScriptFiles::renameScript(project, script("trend.qlm"), same), script("trend.qlm"));
    // The new name is resolved in the script's own folder, giving scans/b.qlm, so the b.qlm at the
    // top level isn't in the way.
    ScriptFile moved = ScriptFiles::renameScript(project, script("scans/a.qlm"), "b");
    EXPECT_EQ(moved.relativePath, "scans/b.qlm");
    EXPECT_EQ(core::readFile(moved.url), "a");
    EXPECT_FALSE(fs::exists(project.folder / "scans/a.qlm"));
    EXPECT_FALSE(project.file.scripts.contains("scans/a.qlm"));
    EXPECT_EQ(project.file.scripts.at("scans/b.qlm"), settings(1));
    try {
        ScriptFiles::renameScript(project, script("trend.qlm"), "b");
        ADD_FAILURE() << "renamed onto an existing script";
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "A script named \u201Cb\u201D already exists here. Choose another name.");
    }
    // A refusal must come before anything is moved: both files and the settings stay as they were.
    EXPECT_EQ(core::readFile(project.folder / "b.qlm"), "b");
    EXPECT_EQ(core::readFile(project.folder / "trend.qlm"), "t");
    EXPECT_EQ(project.file.scripts.at("trend.qlm"), settings(2));
}

TEST_F(ScriptFolder, DuplicateAndRemove) {
    put("scans/a.qlm", "on disk");
    project.file.scripts["scans/a.qlm"] = settings(3);
    // The copy gets the text passed in, "unsaved", and not the bytes of the file on disk.
    EXPECT_EQ(ScriptFiles::duplicateScript(project, script("scans/a.qlm"), "unsaved").relativePath, "scans/a copy.qlm");
    EXPECT_EQ(ScriptFiles::duplicateScript(project, script("scans/a.qlm"), "unsaved").relativePath, "scans/a copy 2.qlm");
    EXPECT_EQ(core::readFile(project.folder / "scans/a copy.qlm"), "unsaved");
    EXPECT_EQ(project.file.scripts.at("scans/a copy 2.qlm"), settings(3));
    EXPECT_EQ(project.file.scripts.at("scans/a.qlm"), settings(3));

    // The caller supplies the step that disposes of the file. Its exception passes through, and
    // the settings must survive it, so they may be erased only after that step returns.
    EXPECT_THROW(ScriptFiles::removeScript(project, script("scans/a.qlm"),
                                           [](const fs::path&) { throw std::runtime_error("no Trash"); }),
                 std::runtime_error);
    EXPECT_TRUE(project.file.scripts.contains("scans/a.qlm"));
    fs::path removed;
    ScriptFiles::removeScript(project, script("scans/a.qlm"), [&](const fs::path& p) { removed = p; });
    EXPECT_EQ(removed, project.folder / "scans/a.qlm");
    EXPECT_FALSE(project.file.scripts.contains("scans/a.qlm"));
}

TEST_F(ScriptFolder, Neighbour) {
    const std::vector<ScriptFile> abc = {script("a.qlm"), script("b.qlm"), script("c.qlm")};
    // The next script is preferred and the last one falls back to the one before it. A lone
    // script, or one not in the list, has no neighbour.
    EXPECT_EQ(ScriptFiles::neighbor("b.qlm", abc), "c.qlm");
    EXPECT_EQ(ScriptFiles::neighbor("c.qlm", abc), "b.qlm");
    EXPECT_EQ(ScriptFiles::neighbor("a.qlm", {script("a.qlm")}), std::nullopt);
    EXPECT_EQ(ScriptFiles::neighbor("z.qlm", abc), std::nullopt);
}
