/*
 * Checks that writing, staging, moving and opening files either work whole or leave the folder as
 * it was. The tests work in a TempDir of their own, and many count its entries afterwards, which
 * is how a leftover temporary file shows. A StagedFile is written, closed and then committed;
 * flushing can be put off by handing a PendingSyncs to the write and calling `sync` later.
 * Failures come as exceptions, except from the two functions that move without replacing, which
 * return an errno value, or 0 for success.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <system_error>

#include "core/io/Files.h"
#include "support/UnwrittenPipe.h"

using namespace qm::core;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the Xs in place, so it needs a writable array rather than a string
        // literal.
        char tmpl[] = "/tmp/qm-files-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};
size_t entries(const fs::path& dir) {
    size_t n = 0;
    // Counts hidden names as well, but does not go into subfolders.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}
}  // namespace

TEST(Files, WritesAtomicallyAndReadsBack) {
    TempDir dir;
    auto file = dir.path / "settings.json";
    writeFileAtomically(file, "first");
    EXPECT_EQ(readFile(file), "first");
    std::string big(300'000, 'x');
    // A zero byte inside the data shows that length, not a terminator, decides how much is written
    // and read.
    big[12345] = '\0';
    writeFileAtomically(file, big);
    EXPECT_EQ(readFile(file), big);
    writeFileAtomically(file, "");
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(entries(dir.path), 1u);  // no temporary file is left behind
}

TEST(Files, AFailedWriteLeavesTheOldFile) {
    // Root may write into the folder whatever its mode, so the failure couldn't be brought about.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    auto file = dir.path / "data.json";
    writeFileAtomically(file, "old");
    ::chmod(dir.path.c_str(), 0500);
    // Mode 0500 allows listing and reading but no new names, so no temporary file can be made
    // beside the old one. The mode is set back to 0700 afterwards, since TempDir couldn't
    // otherwise delete the contents.
    try {
        writeFileAtomically(file, "new");
        ADD_FAILURE() << "wrote into a read-only folder";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    ::chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(entries(dir.path), 1u);
}

TEST(Files, AFailedRenameRemovesTheTemporaryFile) {
    TempDir dir;
    auto target = dir.path / "busy";
    fs::create_directory(target);
    writeFileAtomically(target / "inside", "kept");
    // A file can't take the place of a folder, so the write must fail with the folder and its
    // contents untouched. The count of 1 below is the folder itself.
    EXPECT_THROW(writeFileAtomically(target, "new"), std::system_error);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(readFile(target / "inside"), "kept");
    EXPECT_EQ(entries(dir.path), 1u);
}

TEST(Files, AStagedFileAppearsWholeOnlyOnCommit) {
    TempDir dir;
    auto file = dir.path / "orders.csv";
    writeFileAtomically(file, "old");
    {
        StagedFile out(file);
        out.write("new ");
        out.write(std::string(3 << 20, 'y'));
        out.close();
        EXPECT_EQ(readFile(file), "old");  // not in place before commit
        out.commit();
    }
    EXPECT_EQ(readFile(file), "new " + std::string(3 << 20, 'y'));
    EXPECT_EQ(entries(dir.path), 1u);
    {
        StagedFile abandoned(file);
        abandoned.write("half");
        // The finished orders.csv and the staged file beside it under its temporary name.
        EXPECT_EQ(entries(dir.path), 2u);
    }  // dropped without commit, as when another table fails
    EXPECT_EQ(readFile(file), "new " + std::string(3 << 20, 'y'));
    EXPECT_EQ(entries(dir.path), 1u);
    fs::create_directory(dir.path / "folder");
    try {
        // The refusal comes from the constructor, before there is a byte to write.
        StagedFile refused(dir.path / "folder");
        ADD_FAILURE() << "staged a file over a folder";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find((dir.path / "folder").string()), std::string::npos) << e.what();
    }
    try {
        StagedFile missing(dir.path / "nowhere" / "x.csv");
        ADD_FAILURE() << "staged a file in a missing folder";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find((dir.path / "nowhere" / "x.csv").string()), std::string::npos) << e.what();
    }
}

TEST(Files, FlushesPutOffAreMadeTogetherAndAFailureNamesTheFile) {
    TempDir dir;
    const fs::path table = dir.path / "fills.csv", small = dir.path / "summary.json";
    writeFileAtomically(small, "old");
    // The writers are given a pointer to it, so it is declared where it outlives them.
    PendingSyncs later;
    {
        StagedFile out(table, &later);
        out.write(std::string(2 << 20, 'x'));
        out.close();
        EXPECT_FALSE(fs::exists(table));  // still under its hidden name
        out.commit();
    }
    writeFileAtomically(small, "new", &later);
    // In place at once, whole, with no temporary files left, before any flush.
    EXPECT_EQ(readFile(table), std::string(2 << 20, 'x'));
    EXPECT_EQ(readFile(small), "new");
    EXPECT_EQ(entries(dir.path), 2u);
    EXPECT_NO_THROW(later.sync());
    EXPECT_NO_THROW(later.sync());  // nothing left to flush

    // A file that is gone by the time of the flush can't be made durable: said, naming it.
    const fs::path gone = dir.path / "trades.csv";
    writeFileAtomically(gone, "t", &later);
    // This second file is still there, so the error must pick out the missing one.
    writeFileAtomically(dir.path / "daily.csv", "d", &later);
    fs::remove(gone);
    try {
        later.sync();
        ADD_FAILURE() << "flushed a file that is gone";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(gone.string()), std::string::npos) << e.what();
    }
}

TEST(Files, ErrorsNameThePath) {
    TempDir dir;
    try {
        readFile(dir.path / "missing.json");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos);
    }
    // A folder exists but can't be read as a file, and a missing parent folder makes the write
    // fail.
    EXPECT_THROW(readFile(dir.path), std::system_error);
    EXPECT_THROW(writeFileAtomically(dir.path / "no" / "such.json", "x"), std::system_error);
}

TEST(Files, OutputsRefuseWhatIsNotARegularFileAndWriteThroughLinks) {
    TempDir dir;
    // A link to a file: the file gets the new bytes, the link stays a link.
    writeFileAtomically(dir.path / "target.txt", "old");
    fs::create_symlink(dir.path / "target.txt", dir.path / "link.txt");
    writeFileAtomically(dir.path / "link.txt", "new");
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.txt"));
    EXPECT_EQ(readFile(dir.path / "target.txt"), "new");

    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder");
    fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");
    fs::create_symlink(dir.path / "pipe", dir.path / "to-pipe");
    // `says` is looked for inside the message, so the full path in front of it needn't be spelled
    // out. A link is judged by what it leads to: a file is written through, a pipe or nothing is
    // refused.
    struct Case {
        fs::path path;
        std::string says;
    } cases[] = {
        {"/dev/null", "/dev/null is a device, not a file"},
        {dir.path / "pipe", "pipe is a pipe, not a file"},
        {dir.path / "folder", "folder is a folder, not a file"},
        {dir.path / "dangling", "dangling is a link to a file that does not exist"},
        {dir.path / "to-pipe", "to-pipe is a link to a pipe, not to a file"},
    };
    const size_t before = entries(dir.path);
    for (const auto& c : cases) {
        try {
            writeFileAtomically(c.path, "x");
            ADD_FAILURE() << c.path;
        } catch (const PathRefused& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    struct stat st {};
    // An atomic write that renamed its temporary file over /dev/null would have replaced the
    // device, so its type is checked again.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_fifo(dir.path / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "dangling"));
    EXPECT_EQ(entries(dir.path), before);  // no temporary file left behind
}

TEST(Files, FileSystemFailuresReadAsSentencesNamingThePaths) {
    TempDir dir;
    try {
        fs::rename(dir.path / ".store.staging-1-0", dir.path / "store");
        FAIL();
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(fileSystemSentence(e), "Can’t rename " + (dir.path / ".store.staging-1-0").string() + " to " +
                                             (dir.path / "store").string() + ": No such file or directory.");
    }
    try {
        fs::create_directory(dir.path / "missing" / "child");
        FAIL();
    } catch (const fs::filesystem_error& e) {
        const std::string s = fileSystemSentence(e);
        // Asking rfind to search from position 0 tests for a beginning; the system's own reason
        // after the colon is left open.
        EXPECT_EQ(s.rfind("Can’t create directory " + (dir.path / "missing" / "child").string() + ": ", 0), 0u) << s;
        EXPECT_EQ(s.find("filesystem error"), std::string::npos) << s;
    }
}

TEST(Files, NewFilesAndMovesNeverReplaceWhatIsThere) {
    TempDir dir;
    writeNewFile(dir.path / "a", "first");
    try {
        writeNewFile(dir.path / "a", "second");
        FAIL() << "an existing file was replaced";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_exists);
    }
    EXPECT_EQ(readFile(dir.path / "a"), "first");
    EXPECT_EQ(entries(dir.path), 1u);  // no temporary file left

    writeNewFile(dir.path / "b", "other");
    // Returns the errno value instead of throwing, and leaves both files in place.
    EXPECT_EQ(renameNoReplace(dir.path / "b", dir.path / "a"), EEXIST);
    EXPECT_EQ(readFile(dir.path / "a"), "first");
    EXPECT_EQ(renameNoReplace(dir.path / "b", dir.path / "c"), 0);
    EXPECT_FALSE(fs::exists(dir.path / "b"));
    EXPECT_EQ(readFile(dir.path / "c"), "other");
}

// A folder moved to another file system is copied under a hidden name, moved into place and its
// old place removed; a taken name refuses the move and leaves both sides as they were.
TEST(Files, MovesAFolderToAnotherFileSystemWithoutReplacing) {
    TempDir dir;
    // /dev/shm is usually held in memory on Linux, which makes it a second file system next to
    // /tmp.
    char tmpl[] = "/dev/shm/qm-move-XXXXXX";
    if (!::mkdtemp(tmpl)) GTEST_SKIP() << "no /dev/shm";
    // Outside TempDir's care, so it is removed by hand on both ways out below.
    const fs::path other = tmpl;
    struct stat a, b;
    ::stat(dir.path.c_str(), &a);
    ::stat(other.c_str(), &b);
    // On one file system a plain rename would do, and the copying wouldn't be tested.
    if (a.st_dev == b.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    fs::create_directories(other / "run" / "inner");
    writeFileAtomically(other / "run" / "inner" / "x.csv", "1,2\n");
    fs::create_directories(dir.path / "taken");
    writeFileAtomically(dir.path / "taken" / "y", "kept");
    const int refused = moveNoReplace(other / "run", dir.path / "taken");
    // Either value means that the name is taken by a folder with contents.
    EXPECT_TRUE(refused == EEXIST || refused == ENOTEMPTY) << refused;
    EXPECT_EQ(readFile(dir.path / "taken" / "y"), "kept");
    EXPECT_TRUE(fs::exists(other / "run" / "inner" / "x.csv"));
    EXPECT_EQ(entries(dir.path), 1u);  // the staged copy is gone

    EXPECT_EQ(moveNoReplace(other / "run", dir.path / "run"), 0);
    EXPECT_EQ(readFile(dir.path / "run" / "inner" / "x.csv"), "1,2\n");
    EXPECT_FALSE(fs::exists(other / "run"));
    EXPECT_EQ(entries(dir.path), 2u);
    fs::remove_all(other);
}

TEST(Files, ReadingAPathSomeoneChoseRefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    const fs::path pipe = dir.path / "daily.csv", folder = dir.path / "folder", socketPath = dir.path / "socket";
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // does here, so a plain open would hang.
    ASSERT_TRUE(qm::test::makeUnwrittenPipe(pipe));
    fs::create_directory(folder);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array; snprintf cuts the path to fit and ends it with a zero.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const fs::path linkToPipe = dir.path / "link";
    fs::create_symlink(pipe, linkToPipe);

    for (const fs::path& path : {pipe, linkToPipe, folder, socketPath, fs::path("/dev/null")}) {
        // Fresh for each path, so if nothing is thrown both stay empty and the comparisons fail.
        std::string what, reason;
        const bool ended = qm::test::endsWithoutAWriter(
            [&] {
                try {
                    (void)readRegularFile(path);
                } catch (const NotRegularFile& e) {
                    what = e.what();
                    reason = e.code().message();
                }
            },
            {pipe});
        EXPECT_TRUE(ended) << path << " was waited on";
        // The message names the path as given: for the link, the link and not the pipe behind it.
        EXPECT_EQ(what, path.string() + " is not a regular file.") << path;
        EXPECT_EQ(reason, "not a regular file") << path;
    }
    ::close(sock);
}

TEST(Files, ARegularFileOpensForOrdinaryReading) {
    TempDir dir;
    const fs::path file = dir.path / "store.json", link = dir.path / "link";
    writeFileAtomically(file, "{}\n");
    fs::create_symlink(file, link);
    EXPECT_EQ(readRegularFile(file), "{}\n");
    EXPECT_EQ(readRegularFile(link), "{}\n");
    // The caller owns the descriptor and has to close it.
    const int fd = openRegularFile(file);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads wait for the disk as usual
    ::close(fd);
    // A missing file is told apart from one of the wrong kind: NotRegularFile fails the test, and
    // its handler stands before the broader one so that it gets the first look.
    try {
        (void)openRegularFile(dir.path / "missing.json");
        ADD_FAILURE() << "a missing file opened";
    } catch (const NotRegularFile&) {
        ADD_FAILURE() << "a missing file was called not a regular file";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos);
    }
}
