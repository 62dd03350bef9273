/*
 * Draws the bundled picture into square images, which go either into the icon of the running
 * application or, as PNG files, into a hicolor theme folder; both paths render through the same
 * image(size).
 */
#include "app/App/AppIcon.h"

#include <QPainter>
#include <stdexcept>

#include "core/io/Files.h"

namespace qm::app {

namespace {

const QString drawing = QStringLiteral(":/icons/quillmar.svg");

}  // namespace

QImage AppIcon::image(int size) {
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so the transparent fill has to come before any
    // painting.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    QIcon(drawing).paint(&painter, QRect(0, 0, size, size));
    painter.end();
    return out;
}

QIcon AppIcon::icon() {
    QIcon themed = QIcon::fromTheme(QStringLiteral("quillmar"));
    if (!themed.isNull()) return themed;
    QIcon made;
    for (int size : sizes) made.addPixmap(QPixmap::fromImage(image(size)));
    return made;
}

std::vector<std::filesystem::path> AppIcon::writeHicolor(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> written;
    for (int size : sizes) {
        const std::string edge = std::to_string(size);
        const std::filesystem::path file = root / (edge + "x" + edge) / "apps" / "quillmar.png";
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // The PNG is written under a ".part" name and renamed once it is whole, so a failed save
        // leaves no half-written "16x16/apps/quillmar.png". The format is passed by name because
        // that suffix doesn't tell it.
        const std::filesystem::path part = file.string() + ".part";
        if (ec || !image(size).save(QString::fromStdString(part.string()), "PNG")) {
            std::filesystem::remove(part, ec);
            throw std::runtime_error("Couldn\u2019t write the icon " + file.string() + ".");
        }
        std::filesystem::rename(part, file, ec);
        if (ec) throw std::runtime_error("Couldn\u2019t write the icon " + file.string() + ": " + ec.message() + ".");
        written.push_back(file);
    }
    return written;
}

}  // namespace qm::app
