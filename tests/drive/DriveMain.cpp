// Test main for drive tests: the application runs in real windows on an X server of its own
// (Xvfb, with openbox managing the windows), so key presses and clicks sent through the server
// reach it as a person's would. No display is needed from the caller; listing the tests starts
// no server.
#include <QApplication>
#include <cstdlib>
#include <cstring>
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
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::UnitTest::GetInstance()->listeners().Append(new qm::drive::PictureOnFailure);
        result = RUN_ALL_TESTS();
    }
    display.stop();
    return result;
}
