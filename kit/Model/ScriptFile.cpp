/*
 * Splits script paths as plain strings on "/", without touching the disk.
 */
#include "kit/Model/ScriptFile.h"

#include <QList>
#include <QString>

namespace qm::kit {

std::string ScriptFile::name() const {
    auto slash = relativePath.rfind('/');
    std::string last = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    // Four characters, not bytes: "é.qlm" keeps its "é".
    QString s = QString::fromStdString(last);
    // A component of exactly four characters passes this test and also yields an empty name.
    if (s.toUcs4().size() < 4) return {};
    auto ucs = s.toUcs4();
    ucs.resize(ucs.size() - 4);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.data()), ucs.size()).toStdString();
}

std::vector<std::string> relativePathComponents(const std::string& path) {
    std::vector<std::string> out;
    size_t from = 0;
    // For "a//b/" the loop takes "a", skips the empty piece at 2, takes "b", then ends after an
    // empty piece at 5.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        if (slash > from) out.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return out;
}

}  // namespace qm::kit
