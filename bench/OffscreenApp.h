#pragma once
// The one QApplication of a widget benchmark program, made on first use and drawing offscreen.
#include <QApplication>
#include <cstdlib>

namespace qm::bench {

inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace qm::bench
