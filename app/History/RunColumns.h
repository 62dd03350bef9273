#pragma once
// The runs table's column arrangement remembered per project: for each column identifier whether
// it shows, where it stands and how wide it is, stored as JSON in the user's settings under
// "runs columns " and the project folder's standardized path.
#include <QSettings>
#include <QString>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "kit/History/HistoryModel.h"

namespace qm::app {

struct RunColumns {
    struct Column {
        std::optional<bool> shown;
        std::optional<int> position;
        std::optional<int> width;
        friend bool operator==(const Column&, const Column&) = default;
    };
    using Arrangement = std::map<std::string, Column>;

    // "runs columns " + the folder's absolute path with "." and ".." resolved, as plain text.
    static QString key(const std::filesystem::path& projectFolder);
    // The remembered arrangement; empty when none is stored or it does not decode.
    static Arrangement load(const std::filesystem::path& projectFolder, QSettings& settings);
    static Arrangement load(const std::filesystem::path& projectFolder);
    static void save(const Arrangement& arrangement, const std::filesystem::path& projectFolder, QSettings& settings);
    static void save(const Arrangement& arrangement, const std::filesystem::path& projectFolder);
    static QByteArray encoded(const Arrangement& arrangement);
    static std::optional<Arrangement> decoded(const QByteArray& json);

    // A parameter column's least width: its title's width in the standard font, rounded up, plus
    // 32, and never below 60.
    static int width(const QString& title);
    // "figure." and the figure's raw value.
    static std::string figure(kit::RunColumnFigure f) { return "figure." + kit::RunColumnFigures::rawValue(f); }
};

}  // namespace qm::app
