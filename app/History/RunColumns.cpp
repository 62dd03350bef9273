/*
 * Keeps the runs table's column layout for each project in the user's settings. Saving encodes the
 * arrangement as compact JSON under a key made from the project's path, and loading reverses this,
 * falling back to an empty arrangement. The overloads without settings open the application's
 * default ones and pass them on.
 */
#include "app/History/RunColumns.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace qm::app {

QString RunColumns::key(const std::filesystem::path& projectFolder) {
    // Purely textual, so symbolic links are not followed: "/data/a/../b/" becomes "/data/b". The
    // root keeps its slash.
    std::string path = std::filesystem::absolute(projectFolder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return QStringLiteral("runs columns ") + QString::fromStdString(path);
}

QByteArray RunColumns::encoded(const Arrangement& arrangement) {
    QJsonObject root;
    for (const auto& [id, c] : arrangement) {
        QJsonObject o;
        // Unset fields are left out, not written as defaults, so "never set" survives the round
        // trip. A column with only a width of 90 is stored as {"width":90}.
        if (c.shown) o["shown"] = *c.shown;
        if (c.position) o["position"] = *c.position;
        if (c.width) o["width"] = *c.width;
        root[QString::fromStdString(id)] = o;
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<RunColumns::Arrangement> RunColumns::decoded(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Arrangement out;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // One entry that is not an object rejects the whole arrangement; columns are not salvaged
        // singly.
        if (!it.value().isObject()) return std::nullopt;
        const QJsonObject o = it.value().toObject();
        Column c;
        // A missing field stays unset, but one of the wrong type reads as false or 0.
        if (o.contains("shown")) c.shown = o["shown"].toBool();
        if (o.contains("position")) c.position = o["position"].toInt();
        if (o.contains("width")) c.width = o["width"].toInt();
        out[it.key().toStdString()] = c;
    }
    return out;
}

RunColumns::Arrangement RunColumns::load(const std::filesystem::path& projectFolder, QSettings& settings) {
    const QVariant stored = settings.value(key(projectFolder));
    if (!stored.isValid()) return {};
    return decoded(stored.toByteArray()).value_or(Arrangement{});
}

void RunColumns::save(const Arrangement& arrangement, const std::filesystem::path& projectFolder, QSettings& settings) {
    settings.setValue(key(projectFolder), encoded(arrangement));
}

RunColumns::Arrangement RunColumns::load(const std::filesystem::path& projectFolder) {
    QSettings settings;
    return load(projectFolder, settings);
}

void RunColumns::save(const Arrangement& arrangement, const std::filesystem::path& projectFolder) {
    QSettings settings;
    save(arrangement, projectFolder, settings);
}

int RunColumns::width(const QString& title) {
    const double drawn = QFontMetricsF(QApplication::font()).horizontalAdvance(title);
    // A title 41.2 wide gives 42 + 32 = 74; one 20 wide gives 52 and is raised to 60.
    return std::max(60, int(std::ceil(drawn)) + 32);
}

}  // namespace qm::app
