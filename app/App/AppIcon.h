#pragma once
// The application's icon: the theme's "quillmar" where one is installed, else the bundled
// drawing, rendered at the sizes desktops ask for (window lists, task bars, launchers). The same
// renderings are installed as the hicolor theme's PNG sizes beside its scalable drawing.
#include <QIcon>
#include <QImage>
#include <array>
#include <filesystem>
#include <vector>

namespace qm::app {

struct AppIcon {
    static constexpr std::array<int, 9> sizes = {16, 22, 24, 32, 48, 64, 128, 256, 512};

    // The icon set on the application: every size in `sizes`.
    static QIcon icon();
    // The bundled drawing at size × size.
    static QImage image(int size);
    // Writes "<root>/<n>x<n>/apps/quillmar.png" for every size; the files written, in order.
    // Throws std::runtime_error naming the file that couldn't be written.
    static std::vector<std::filesystem::path> writeHicolor(const std::filesystem::path& root);
};

}  // namespace qm::app
