// Moving items to the desktop's trash.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>

#include "app/Support/Desktop.h"

using namespace qm::app;
namespace fs = std::filesystem;

TEST(Trash, AnItemGoesToTheTrashAndAMissingOneIsRefused) {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("XDG_DATA_HOME");
    // The trash lies under XDG_DATA_HOME, so pointing that into the temporary folder keeps the
    // test out of the user's own trash. The data folder doesn't exist yet; the move has to make
    // it.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    fs::path item = fs::path(dir.path().toStdString()) / "old.qlm";
    std::ofstream(item) << "strategy";
    fs::path trashed = Desktop::moveToTrash(item);
    EXPECT_FALSE(fs::exists(item));
    EXPECT_TRUE(fs::exists(trashed)) << trashed;
    EXPECT_EQ(trashed, fs::path(dir.filePath("data/Trash/files/old.qlm").toStdString()));
    // Each trashed file has a .trashinfo partner of the same name that records where it came from,
    // which is what a restore relies on.
    std::ifstream info(dir.filePath("data/Trash/info/old.qlm.trashinfo").toStdString());
    std::string text((std::istreambuf_iterator<char>(info)), {});
    EXPECT_NE(text.find("Path=" + item.string()), std::string::npos) << text;
    std::ofstream(item) << "again";
    // The first old.qlm is still in the trash, so the number goes in before the extension and
    // neither item overwrites the other.
    EXPECT_EQ(Desktop::moveToTrash(item).filename(), "old 2.qlm") << "a second item of that name is kept apart";
    try {
        Desktop::moveToTrash(fs::path(dir.path().toStdString()) / "gone.qlm");
        FAIL() << "a missing item was moved";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("gone.qlm"), std::string::npos) << e.what();
    }
    // A null value means the variable was unset, which differs from set but empty, so each case is
    // restored in its own way.
    if (previous.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", previous);
}
