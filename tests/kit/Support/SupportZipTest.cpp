// Support files: the last lines of a log, a folder packed into a zip that replaces a file only
// once whole, private working folders and their clean-up, and the version strings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "kit/Support/SupportFolders.h"
#include "kit/Support/SupportPlatform.h"
#include "kit/Support/SupportZip.h"
#include "support/ScratchDir.h"
#include "support/ZipNames.h"

using qm::kit::SupportFolders;
using qm::kit::SupportPlatform;
using qm::kit::SupportZip;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders too, so tests can write straight to nested paths. Binary mode keeps the
// bytes as given.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A set makes the comparison independent of the order in which the archive stores its entries.
std::set<std::string> zipEntries(const fs::path& zip) {
    const std::vector<std::string> names = qm::test::zipNames(zip);
    return {names.begin(), names.end()};
}

}  // namespace

TEST(SupportTail, KeepsTheLastPiecesBetweenLineFeeds) {
    qm::test::ScratchDir dir("tail");
    writeFile(dir / "three.log", "one\ntwo\nthree\n");
    // The count is of pieces between line feeds, not of lines. The text ends with a line feed, so
    // its last piece is empty: 2 pieces give "three\n", and all three lines need 4.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {2, "three\n"}, {3, "two\nthree\n"}, {0, ""}, {4, "one\ntwo\nthree\n"}, {10, "one\ntwo\nthree\n"}};
    for (const auto& [lines, text] : cases) EXPECT_EQ(SupportZip::tail(dir / "three.log", lines), text) << lines;
    EXPECT_EQ(SupportZip::tail(dir / "missing.log", 5), "");
    writeFile(dir / "latin1.log", "caf\xE9\n");
    // A lone E9 byte is not valid UTF-8, and the result is then empty rather than partly
    // converted.
    EXPECT_EQ(SupportZip::tail(dir / "latin1.log", 5), "");

    // A log larger than one read block: only its tail is read, and it comes back exactly.
    std::string big;
    // The two-byte character on every line gives a block border the chance to fall inside a
    // character, which must still come back whole.
    for (int i = 0; i < 50000; ++i) big += "line " + std::to_string(i) + " \xC3\xA9\n";
    writeFile(dir / "big.log", big);
    EXPECT_EQ(SupportZip::tail(dir / "big.log", 3), "line 49998 \xC3\xA9\nline 49999 \xC3\xA9\n");
    // Asking for more pieces than the file has returns all of it.
    EXPECT_EQ(SupportZip::tail(dir / "big.log", 100000), big);
}

TEST(SupportZipArchive, PacksTheFolderAndReplacesAFileOnlyWhenWhole) {
    qm::test::ScratchDir dir("zip");
    writeFile(dir / "bundle" / "script.qlm", "strategy \"a\" {}\n");
    writeFile(dir / "bundle" / "run" / "config.json", "{}");
    writeFile(dir / "report.zip", "an older report");
    SupportZip::zip(dir / "bundle", dir / "report.zip");
    // Names start with the packed folder's own name, and folders have entries of their own ending
    // in a slash.
    EXPECT_EQ(zipEntries(dir / "report.zip"),
              (std::set<std::string>{"bundle/", "bundle/script.qlm", "bundle/run/", "bundle/run/config.json"}));

    // A folder that isn't there: an error naming the zip, and the file at the destination stays.
    writeFile(dir / "keep.zip", "keep me");
    EXPECT_THROW(SupportZip::zip(dir / "nothing", dir / "keep.zip"), std::runtime_error);
    std::ifstream kept(dir / "keep.zip");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    // Neither the finished zip nor the failed one may leave a .partial file beside its
    // destination.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();
}

TEST(SupportWorkingFolders, PrivateAndRemovedWhenOld) {
    qm::test::ScratchDir dir("support-folders");
    const fs::path made = SupportFolders::make("quillmar-report-", dir / "support");
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must allow the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(made.filename().string().rfind("quillmar-report-", 0), 0u);
    const fs::path old = SupportFolders::make("quillmar-crash-", dir / "support");
    writeFile(old / "note.txt", "private");
    // The time is set after the note is written, because adding a file renews the folder's
    // modification time and would make it young again.
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(25));
    // Only the folder set back 25 hours goes, together with the file in it; the one just made
    // stays.
    EXPECT_EQ(SupportFolders::removeOld(dir / "support"), 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(made));
}

TEST(SupportVersions, NameTheBuildAndTheSystem) {
    const SupportPlatform p = SupportPlatform::current();
    // The values depend on the build and the machine, so only their form is checked, such as a
    // version followed by a build in brackets.
    EXPECT_NE(p.app.find(" ("), std::string::npos);
    EXPECT_EQ(p.app.back(), ')');
    EXPECT_NE(p.os.find(", Linux "), std::string::npos);
}
