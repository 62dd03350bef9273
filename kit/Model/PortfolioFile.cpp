/*
 * Loads and stores a portfolio and translates between the script paths its strategies hold and the
 * project's list of scripts. path writes a script's location relative to the portfolio's folder,
 * and script resolves such text against that folder again. Both work on the text of the paths
 * without asking the file system.
 */
#include "kit/Model/PortfolioFile.h"

#include <QList>
#include <QString>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

// Gives different spellings of one location the same text: "/p/mixes/../a/" becomes "/p/a", while
// a lone "/" stays.
std::string standardPath(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string PortfolioFile::name() const {
    auto parts = relativePathComponents(relativePath);
    std::string last = parts.empty() ? std::string() : parts.back();
    // Counted in code points, so the cut can't split a character: "Growth.qlmp" has 11 and keeps
    // 6.
    auto ucs = QString::fromStdString(last).toUcs4();
    if (ucs.size() <= 5) return {};
    ucs.resize(ucs.size() - 5);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.data()), ucs.size()).toStdString();
}

core::PortfolioSpec PortfolioFile::read() const {
    try {
        // Reading and decoding share the try, so a failure of either carries the file's name.
        return core::PortfolioSpec::decoded(RegularFile::read(url));
    } catch (const std::exception& e) {
        throw ProjectError(name() + "." + core::PortfolioSpec::fileExtension + " can\u2019t be read: " +
                           core::describe(e));
    }
}

void PortfolioFile::write(const core::PortfolioSpec& spec) const { core::writeFileAtomically(url, spec.encoded()); }

std::optional<ScriptFile> PortfolioFile::script(const core::PortfolioSpec::Strategy& strategy,
                                                const std::vector<ScriptFile>& scripts) const {
    // Only a path inside the project's folders: an absolute one would name any file at all.
    if (std::filesystem::path(strategy.script).is_absolute()) return std::nullopt;
    const std::string wanted = standardPath(url.parent_path() / strategy.script);
    for (const auto& s : scripts)
        if (standardPath(s.url) == wanted) return s;
    return std::nullopt;
}

std::string PortfolioFile::path(const ScriptFile& script) const {
    auto folders = relativePathComponents(relativePath);
    if (folders.size() >= 2)
        folders.pop_back();
    else
        folders.clear();
    auto target = relativePathComponents(script.relativePath);
    // Counts the leading folders both paths share, leaving the script's own file name out. From
    // "mixes/a/G.qlmp" to "mixes/b/s" one is shared, which gives "../b/s".
    size_t shared = 0;
    while (shared < folders.size() && shared + 1 < target.size() && folders[shared] == target[shared]) ++shared;
    std::vector<std::string> out(folders.size() - shared, "..");
    out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(shared), target.end());
    return joined(out);
}

}  // namespace qm::kit
