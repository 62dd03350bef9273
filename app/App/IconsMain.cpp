// quillmar-icons <folder>: writes the application icon's PNG sizes into <folder> as the hicolor
// theme lays them out ("<n>x<n>/apps/quillmar.png"), for installing beside the scalable drawing.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/App/AppIcon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmar-icons <folder>\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    try {
        qm::app::AppIcon::writeHicolor(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmar-icons: %s\n", e.what());
        return 1;
    }
    return 0;
}
