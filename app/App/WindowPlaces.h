#pragma once
// Where the windows stood: each window's size and place kept in the settings under the window's
// name (a project window's by its folder), and which of the single windows (help, data library)
// were open when the application last quit, so that a launch puts them back as they were.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

class QWidget;

namespace qm::app {

class WindowPlaces {
public:
    explicit WindowPlaces(QSettings& settings) : settings_(settings) {}

    static inline const QString help = QStringLiteral("help");
    static inline const QString dataLibrary = QStringLiteral("data-library");
    // A project window's name: its folder's project key.
    static QString project(const std::filesystem::path& folder);

    // Keeps the window's size and place (its normal ones, and whether it is maximised or full
    // screen) under `name`.
    void keep(const QString& name, const QWidget& window);
    // Gives the window the size and place kept under `name`; false, leaving it as it is, when none
    // is kept or what is kept can't be read.
    bool restore(const QString& name, QWidget& window) const;
    // Keeps the window's place each time it is closed, for as long as it lives, under the name
    // `name` gives at that moment (a project window may take another folder over).
    void follow(std::function<QString()> name, QWidget& window);

    // The single windows open at the last quit, by name.
    void keepOpenAtQuit(const QStringList& names);
    QStringList openAtQuit() const;

    static constexpr const char* geometriesKey = "windowGeometries";
    static constexpr const char* openKey = "windowsOpenAtQuit";

private:
    QSettings& settings_;
};

}  // namespace qm::app
