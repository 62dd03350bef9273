#pragma once
// How support zips leave the application: copied over the user's chosen file only once whole, and
// handed to the desktop's mail program.
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace qm::app {

struct SupportDelivery {
    // Copies `zip` beside `target` and renames it over it; the error's sentence when that failed
    // (the file at `target` is then as it was).
    static std::optional<std::string> saveOver(const std::filesystem::path& zip, const std::filesystem::path& target);
    // Opens a mail message with the attachment through xdg-email; false when there is none or it failed.
    static bool mailWithXdg(const QString& to, const QString& subject, const QString& body,
                            const std::filesystem::path& attachment);
    // The save dialog for a zip, its button titled `prompt`; nothing when cancelled.
    static std::optional<std::filesystem::path> askWhereToSave(QWidget* parent, const QString& title,
                                                               const QString& message, const QString& proposed,
                                                               const QString& prompt = QStringLiteral("Save"));
    // The support address, or empty.
    static QString supportAddress();
};

}  // namespace qm::app
