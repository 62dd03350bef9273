// Test main for drive tests: the application runs in real windows on an X server of its own
// (Xvfb, with openbox managing the windows), so key presses and clicks sent through the server
// reach it as a person's would. No display is needed from the caller; listing the tests starts
// no server.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <gtest/gtest.h>

#include "drive/Drive.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();

    qm::drive::Display display;
    if (!display.start()) {
        std::fprintf(stderr, "drive: %s\n", display.failure().c_str());
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The desktop's session bus is not ours to use; nothing here needs one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmar-drive-bus", 1);
    ::unsetenv("QT_SCALE_FACTOR");
    // A desktop session gives every program a private runtime folder; without one Qt warns and
    // makes its own.
    std::string runtime = (std::filesystem::temp_directory_path() / "quillmar-drive-XXXXXX").string();
    const bool ownRuntime = std::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdtemp(runtime.data()) != nullptr;
    if (ownRuntime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The person's own home folder is not the tests' either: what lies in it (folders an open
    // panel lists first, settings, exports) must not change what a test sees or leave files there.
    std::string home = (std::filesystem::temp_directory_path() / "quillmar-drive-home-XXXXXX").string();
    const bool ownHome = ::mkdtemp(home.data()) != nullptr;
    if (ownHome) ::setenv("HOME", home.c_str(), 1);
    // From here on every Qt warning is recorded: a test during which the application printed one
    // fails (the warnings printed while the application starts count towards the first test).
    qm::drive::QtWarnings::install();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::UnitTest::GetInstance()->listeners().Append(new qm::drive::PictureOnFailure);
        result = RUN_ALL_TESTS();
    }
    display.stop();
    std::error_code ignored;
    if (ownRuntime) std::filesystem::remove_all(runtime, ignored);
    if (ownHome) std::filesystem::remove_all(home, ignored);
    return result;
}
