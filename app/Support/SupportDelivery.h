#pragma once
// How support zips leave the application: copied over the user's chosen file only once whole, and
// handed to the desktop's mail program.
#include <QString>
#include <filesystem>
#include <functional>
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

// How a support report's model hands its zip on: its sheet (or a test) sets the save dialog, the
// mail program and Files.
struct ReportHandOff {
    // Where a saved report goes: the save dialog's answer for a title, a message and a proposed
    // name; nothing when the user cancelled.
    using SaveChooser = std::function<std::optional<std::filesystem::path>(const QString& title, const QString& message,
                                                                           const QString& proposed)>;
    // Hands a message to the mail program: recipient (may be empty), subject, body, attachment;
    // false when no mail program took it.
    using Mailer = std::function<bool(const QString& to, const QString& subject, const QString& body,
                                      const std::filesystem::path& attachment)>;

    SaveChooser chooseSave;
    Mailer mail;
    std::function<void(const std::filesystem::path&)> showInFiles;
    // Where working folders are made.
    std::filesystem::path workRoot;

    // Moves the made `zip` over `target` (SupportDelivery::saveOver) and removes its working
    // folder; the error's sentence when the save failed.
    static std::optional<std::string> saveAndClear(const std::filesystem::path& zip, const std::filesystem::path& target);
    // When no mail program took `zip`: shows it in Files and answers the sentence that says so.
    std::string notMailed(const std::filesystem::path& zip) const;
};

}  // namespace qm::app
