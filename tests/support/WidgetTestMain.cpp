// Test main for widget tests: widgets render offscreen, with no display needed.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/ProgramScratch.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Without a desktop session's private runtime folder Qt makes a shared one in the temporary
    // folder and leaves it there: the program's own goes with its scratch folder.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path runtime = qm::test::programScratch() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
