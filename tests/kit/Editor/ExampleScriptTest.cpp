// Example scripts: titles and summaries from their text, loading a folder, adding to a project.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "EditorPrint.h"
#include "core/io/Files.h"
#include "kit/Editor/ExampleScript.h"
#include "core/io/Files.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as given, which the file with invalid UTF-8 below depends
// on. The stream is a temporary, so the file is closed when the statement ends and can be read
// straight away.
void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST(ExampleScript, TitleAndSummaryFromTheSource) {
    // The leading comment lines are trimmed and joined with one space; the blank line after them
    // ends the summary.
    ExampleScript e("m", QString::fromUtf8("// Buys strength.\n//   Sells weakness.  \n\nstrategy \"Momentum\" {\n}\n"));
    EXPECT_EQ(e.summary, "Buys strength. Sells weakness.");
    EXPECT_EQ(e.title, "Momentum");
    struct Case {
        const char* source;
        const char* title;
        const char* summary;
    };
    // A comment after code is no summary. An empty strategy name gives an empty title, while no
    // strategy at all falls back to the script's name. An empty comment line still adds its
    // joining space, hence two between "one" and "two". Wide and non-breaking spaces are trimmed,
    // and a strategy named in a comment counts if it comes first.
    for (const Case& c : std::vector<Case>{{"strategy \"X\"\n// later", "X", ""},
                                           {"strategy \"\" {}", "", ""},
                                           {"// a scan\nscan {}", "name", "a scan"},
                                           {"// one\n//\n// two", "name", "one  two"},
                                           {"// one\r\n// two\r\n", "name", "one\r\n// two\r\n"},
                                           {"//\u00a0wide\u2003\nx", "name", "wide"},
                                           {"// strategy \"InComment\"\nstrategy \"Real\"", "InComment",
                                            "strategy \"InComment\""}}) {
        ExampleScript x("name", QString::fromUtf8(c.source));
        EXPECT_EQ(x.title, QString::fromUtf8(c.title)) << c.source;
        EXPECT_EQ(x.summary, QString::fromUtf8(c.summary)) << c.source;
    }
}

TEST(ExampleScript, LoadsQlmFilesAtAnyDepthSortedByTitle) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    put(root / "Trend/Weekly/A.qlm", "strategy \"Breakout 10\"");
    put(root / "B.qlm", "strategy \"Breakout 9\"");
    put(root / "C.QLM", "strategy \"upper case\"");
    put(root / "notes.txt", "strategy \"text\"");
    put(root / "bad.qlm", std::string("strategy \"\xff\xfe\""));
    // Two of the five files load: the upper-case extension, the text file and the file that isn't
    // valid UTF-8 are passed over without an error.
    auto examples = ExampleScript::load(root);
    ASSERT_EQ(examples.size(), 2u);
    // Numbers in titles compare by value: "Breakout 9" comes before "Breakout 10", where plain
    // character order would put it after.
    EXPECT_EQ(examples[0].name, "B");
    // A file directly in the root has no folder at all; deeper ones carry their path relative to
    // the root.
    EXPECT_FALSE(examples[0].folder);
    EXPECT_EQ(examples[1].title, "Breakout 10");
    EXPECT_EQ(examples[1].folder, QString("Trend/Weekly"));
    EXPECT_TRUE(ExampleScript::load(root / "missing").empty());
}

TEST(ExampleScript, TheShippedExamplesLoad) {
    auto examples = ExampleScript::load(fs::path(QM_SOURCE_DIR) / "resources/examples");
    ASSERT_GE(examples.size(), 4u);
    bool sawMomentum = false;
    for (const ExampleScript& e : examples) {
        EXPECT_FALSE(e.source.isEmpty()) << e.name.toStdString();
        sawMomentum = sawMomentum || e.name == "momentum_rotation";
    }
    EXPECT_TRUE(sawMomentum);
}

TEST(ExampleScript, AddedUnderTheFirstFreeNameNeverOverwriting) {
    QTemporaryDir dir;
    Project project;
    project.folder = dir.path().toStdString();
    ExampleScript e("Breakout", "strategy \"Breakout\" {}\n");
    // The plain name and number 2 are taken, so the search goes on to 3. Both files hold other
    // text, so an overwrite would show.
    put(project.folder / "Breakout.qlm", "mine");
    put(project.folder / "Breakout 2.qlm", "mine too");
    ScriptFile added = addExample(project, e);
    EXPECT_EQ(added.relativePath, "Breakout 3.qlm");
    EXPECT_EQ(core::readFile(added.url), "strategy \"Breakout\" {}\n");
    EXPECT_EQ(core::readFile(project.folder / "Breakout.qlm"), "mine");

    QTemporaryDir other;
    project.folder = other.path().toStdString();
    // A taken number 2 doesn't matter while the plain name is free: the search starts from the
    // plain name, not after the highest number.
    put(project.folder / "Breakout 2.qlm", "x");
    EXPECT_EQ(addExample(project, e).relativePath, "Breakout.qlm");
}

TEST(NewFile, RefusesToReplaceAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const fs::path p = fs::path(dir.path().toStdString()) / "a.qlm";
    core::writeNewFile(p, "first");
    // EXPECT_THROW would not show the error code, and the code matters: EEXIST tells an existing
    // file from any other failure to write.
    try {
        core::writeNewFile(p, "second");
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EEXIST);
    }
    EXPECT_EQ(core::readFile(p), "first");
    // One entry in the folder means that the refused write left no partial or temporary file
    // beside the first.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
    // Missing parent folders are not created; the write fails instead.
    EXPECT_THROW(core::writeNewFile(fs::path(dir.path().toStdString()) / "no/such/folder/x.qlm", "x"), std::system_error);
}
