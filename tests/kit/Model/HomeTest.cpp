#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "kit/Model/FolderMark.h"
#include "kit/Model/Project.h"
#include "kit/Model/QuillmarHome.h"

using namespace qm::kit;
namespace fs = std::filesystem;

TEST(QuillmarHome, OverrideThenXdgDataHomeThenHome) {
    using Env = QuillmarHome::Environment;
    Env overridden{{"QUILLMAR_HOME", "/srv/q"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}};
    EXPECT_EQ(QuillmarHome::url(overridden), fs::path("/srv/q"));
    EXPECT_TRUE(QuillmarHome::isOverridden(overridden));

    Env empty{{"QUILLMAR_HOME", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}};
    EXPECT_EQ(QuillmarHome::url(empty), fs::path("/x/Quillmar"));
    EXPECT_FALSE(QuillmarHome::isOverridden(empty));

    Env plain{{"HOME", "/home/u"}};
    EXPECT_EQ(QuillmarHome::url(plain), fs::path("/home/u/.local/share/Quillmar"));
    EXPECT_FALSE(QuillmarHome::isOverridden(plain));

    // A relative XDG_DATA_HOME is not a valid base folder and is passed over.
    Env relativeXdg{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}};
    EXPECT_EQ(QuillmarHome::url(relativeXdg), fs::path("/home/u/.local/share/Quillmar"));

    // A relative override is taken relative to the current folder.
    Env relative{{"QUILLMAR_HOME", "qhome"}};
    EXPECT_EQ(QuillmarHome::url(relative), fs::current_path() / "qhome");

    // Without a usable HOME the account's home folder serves: the home folder and the other base
    // folders are never taken relative to the current folder.
    const fs::path account = QuillmarHome::userHome(Env{});
    ASSERT_TRUE(account.is_absolute()) << account;
    for (const Env& env : {Env{}, Env{{"HOME", ""}}, Env{{"HOME", "."}}, Env{{"HOME", "u"}, {"XDG_DATA_HOME", "data"}}}) {
        EXPECT_EQ(QuillmarHome::url(env), account / ".local/share/Quillmar");
        EXPECT_EQ(QuillmarHome::baseFolder(env, "XDG_CACHE_HOME", ".cache"), account / ".cache");
    }
    EXPECT_EQ(QuillmarHome::baseFolder(Env{{"XDG_CONFIG_HOME", "/c"}}, "XDG_CONFIG_HOME", ".config"), fs::path("/c"));
}

TEST(QuillmarHome, ReadsTheProcessEnvironment) {
    QTemporaryDir dir;
    qputenv("QUILLMAR_HOME", dir.path().toUtf8());
    EXPECT_EQ(QuillmarHome::url(), fs::path(dir.path().toStdString()));
    EXPECT_TRUE(QuillmarHome::isOverridden());
    qunsetenv("QUILLMAR_HOME");
    EXPECT_FALSE(QuillmarHome::isOverridden());
}

TEST(FolderMark, HoldsFilesAndFolders) {
    QTemporaryDir dir;
    fs::path folder(dir.path().toStdString());
    EXPECT_FALSE(holds(folder, FolderMark::walkForward));
    std::ofstream(folder / "walkforward.json") << "{}";
    fs::create_directories(folder / "scripts");
    EXPECT_TRUE(holds(folder, FolderMark::walkForward));
    EXPECT_TRUE(holds(folder, FolderMark::scripts));
    EXPECT_FALSE(holds(folder, FolderMark::live));
    EXPECT_EQ(folderMarkName(FolderMark::portfolio), "portfolio.json");
    EXPECT_TRUE(FolderFiles{folder}.exists("walkforward.json"));
    EXPECT_FALSE(FolderFiles{folder}.exists("trades.csv"));
    EXPECT_FALSE(FolderFiles{folder / "missing"}.exists("walkforward.json"));
}

TEST(ProjectAreas, ClassifyChangedPaths) {
    using A = ProjectArea;
    const std::string p = "/u/Momentum";
    auto areas = [&](std::vector<std::string> changed, std::string folder = "/u/Momentum") {
        return Project::areas(changed, folder);
    };
    const std::set<A> all{A::runs, A::searches, A::live, A::files};
    EXPECT_EQ(areas({p + "/runs/x/trades.csv", p + "/momentum.qlm"}), (std::set<A>{A::runs, A::files}));
    EXPECT_EQ(areas({p + "/runs/x", p}), all);
    EXPECT_EQ(areas({p + "/"}), all);
    EXPECT_EQ(areas({p + "/live/acct/live.json"}, p + "/"), (std::set<A>{A::live}));
    EXPECT_EQ(areas({p + "/.DS_Store"}), std::set<A>{});
    EXPECT_EQ(areas({p + "/runs/.tmp"}), (std::set<A>{A::runs}));
    EXPECT_EQ(areas({"/u/Momentum2/runs/x", "/elsewhere/a.qlm"}), std::set<A>{});
    EXPECT_EQ(areas({p + "//searches/s"}), (std::set<A>{A::searches}));
    EXPECT_EQ(areas({p + "/runsextra/a"}), (std::set<A>{A::files}));
    EXPECT_EQ(areas({}), std::set<A>{});
    EXPECT_EQ(allProjectAreas, (std::array<A, 4>{A::runs, A::searches, A::live, A::files}));
}
