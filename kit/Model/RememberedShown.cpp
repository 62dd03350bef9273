/*
 * Stores one text per project folder in QSettings and turns it back into a sidebar item only while
 * that item is among the scripts or portfolios passed in. Reading and writing share key(), so both
 * find the same entry.
 */
#include "kit/Model/RememberedShown.h"

#include <QSettings>
#include <QUrl>

namespace qm::kit::RememberedShown {

namespace fs = std::filesystem;

QString key(const fs::path& folder) {
    // Purely textual: "/a/b/../c/" becomes "/a/c/", then "/a/c", and is stored as "%2Fa%2Fc".
    // Links are not resolved.
    std::string path = folder.lexically_normal().string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(path)));
}

std::optional<SidebarItem> read(const fs::path& folder, const std::vector<ScriptFile>& scripts,
                                const std::vector<PortfolioFile>& portfolios) {
    QSettings settings(QStringLiteral("Quillmar"), QStringLiteral("Quillmar"));
    settings.beginGroup(QStringLiteral("shown"));
    const QVariant value = settings.value(key(folder));
    if (!value.isValid()) return std::nullopt;
    const std::string text = value.toString().toStdString();
    // Only an exact match with a current path counts, so a deleted or renamed script gives
    // nothing.
    for (const auto& s : scripts)
        if (text == "script:" + s.relativePath) return SidebarItem::script(s.relativePath);
    for (const auto& p : portfolios)
        if (text == "portfolio:" + p.relativePath) return SidebarItem::portfolio(p.relativePath);
    return std::nullopt;
}

void write(const fs::path& folder, const SidebarItem& item) {
    auto text = item.rememberedText();
    if (!text) return;
    QSettings settings(QStringLiteral("Quillmar"), QStringLiteral("Quillmar"));
    settings.beginGroup(QStringLiteral("shown"));
    settings.setValue(key(folder), QString::fromStdString(*text));
}

}  // namespace qm::kit::RememberedShown
