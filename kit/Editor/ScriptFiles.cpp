/*
 * Turns a script operation asked for by the user into one change on disk followed by the matching
 * change to the settings held in `project.file.scripts`. The disk step comes first and reports
 * failure by throwing, so a refused or failed operation leaves the settings as they were. New
 * files and copies get their names from one numbering loop, while a typed name is cleaned and
 * checked before it becomes a path beside the old script. Settings are keyed by relative path,
 * which is why a rename has to move them and a copy needs an entry of its own.
 */
#include "kit/Editor/ScriptFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "core/io/Files.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qm::kit {

// Built on the first call and kept, so the returned reference stays good for the run of the
// program. The name is spliced between quotes of the script language, so it must not hold a quote
// itself.
const std::string& ScriptTemplate::text() {
    static const std::string t = std::string("// Hold the strongest names while they trade above their moving average.\n"
                                             "language 1\n"
                                             "strategy \"") +
                                 strategyName +
                                 "\" {\n"
                                 "  universe   all\n"
                                 "  trend      sma(close, lookback)\n"
                                 "  enter long when close > trend\n"
                                 "  rank by    roc(close, 20)\n"
                                 "  size       equal weight, max 10 positions\n"
                                 "  exit when  close < trend\n"
                                 "  fill       next_open\n"
                                 "  param      lookback = 50 in 20..200 step 10\n"
                                 "}\n";
    return t;
}

const std::string& ScanTemplate::text() {
    static const std::string t = std::string("// Strong names near their highs, strongest first.\n"
                                             "language 1\n"
                                             "scan \"") +
                                 scanName +
                                 "\" {\n"
                                 "  universe   all\n"
                                 "  trend      sma(close, lookback)\n"
                                 "  strength   roc(close, 20)\n"
                                 "  filter     close > trend and close > 0.95 * highest(high, 50)\n"
                                 "  rank by    strength\n"
                                 "  param      lookback = 50 in 20..200 step 10\n"
                                 "}\n";
    return t;
}

namespace ScriptFiles {

namespace {

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as taken.
bool fileThere(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// The first free name of base, "base 2", "base 3", … in `folder`, written whole with `text`. A name
// is free when no file has it and no run or study of the project carries it.
std::string createNumbered(const Project& project, const std::filesystem::path& folder, const std::string& base,
                           const std::string& text) {
    const std::set<std::string> carried = project.namesRunsCarry();
    // With "untitled" as base, n = 1 tries "untitled.qlm" and n = 2 "untitled 2.qlm". The loop has
    // no upper limit and ends only with a written file or an exception.
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + " " + std::to_string(n);
        const std::string fileName = name + ".qlm";
        // Runs are compared by the name without its extension, the folder by the full file name.
        if (carried.count(name) || fileThere(folder / fileName)) continue;
        core::writeNewFile(folder / fileName, text);
        return fileName;
    }
}

QString trimmedBlanks(const QString& s, bool lineBreaksToo) {
    qsizetype b = 0, e = s.size();
    auto blank = [&](QChar c) {
        // Line breaks are tested before isSpace(), which would accept them too and so ignore
        // `lineBreaksToo`.
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) return lineBreaksToo;
        return c.isSpace();
    };
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    // Text made of blanks alone ends with b == e and gives an empty string.
    return s.mid(b, e - b);
}

}  // namespace

ScriptFile createScript(const Project& project) {
    // The folder is the project's top, so the file name alone is also the relative path.
    const std::string name = createNumbered(project, project.folder, "untitled", ScriptTemplate::text());
    return ScriptFile{name, project.folder / name};
}

ScriptFile createScan(const Project& project) {
    const std::string name = createNumbered(project, project.folder, "untitled scan", ScanTemplate::text());
    return ScriptFile{name, project.folder / name};
}

// Trims, drops one extension in either case, then trims again for blanks that stood before it: "
// Trend .QLM" becomes "Trend .QLM", "Trend " and "Trend", and the answer is "Trend.qlm". The
// checks run on the bare name, so ".qlm" alone is refused as empty.
std::string scriptFileName(const std::string& typed) {
    QString name = trimmedBlanks(QString::fromStdString(typed), true);
    if (name.endsWith(QStringLiteral(".qlm"), Qt::CaseInsensitive)) name.chop(4);
    name = trimmedBlanks(name, false);
    if (name.isEmpty()) throw ProjectError("A script needs a name.");
    // A slash would make the name a path, and sibling() could then point outside the script's
    // folder.
    if (name.contains(u'/') || name.contains(u':'))
        throw ProjectError("A script name can\u2019t contain \u201C/\u201D or \u201C:\u201D.");
    if (name.startsWith(u'.')) throw ProjectError("A script name can\u2019t start with \u201C.\u201D: the file would be hidden.");
    return name.toStdString() + ".qlm";
}

ScriptFile sibling(const ScriptFile& script, const std::string& fileName) {
    const auto slash = script.relativePath.rfind('/');
    // Keeps the folder part with its slash: "ideas/a.qlm" with "b.qlm" gives "ideas/b.qlm", and
    // "a.qlm" gives plain "b.qlm".
    const std::string rel = slash == std::string::npos ? fileName : script.relativePath.substr(0, slash + 1) + fileName;
    return ScriptFile{rel, script.url.parent_path() / fileName};
}

ScriptFile renameScript(Project& project, const ScriptFile& script, const std::string& typed) {
    const ScriptFile target = sibling(script, scriptFileName(typed));
    // An unchanged name returns here, before the script's own file could count as the one that
    // takes the name.
    if (target.relativePath == script.relativePath) return script;
    std::error_code ec;
    // Asked only when no file has the name; otherwise the rename below fails and the user reads
    // that the script exists.
    if (!std::filesystem::exists(target.url, ec)) project.refuseNameRunsCarry(target.name(), false);
    // Moved only when nothing is there, so a taken name never loses the other script.
    const int err = core::renameNoReplace(script.url, target.url);
    if (err == EEXIST)
        throw ProjectError("A script named \u201C" + target.name() + "\u201D already exists here. Choose another name.");
    if (err) throw std::system_error(err, std::generic_category(), script.url.string());
    auto& scripts = project.file.scripts;
    if (auto it = scripts.find(script.relativePath); it != scripts.end()) {
        // Taken out before the erase, which destroys the entry. An entry left under the new path
        // is overwritten.
        auto settings = std::move(it->second);
        scripts.erase(it);
        scripts[target.relativePath] = std::move(settings);
    }
    return target;
}

// Writes `source` as given by the caller and does not read the script's file, so the copy can hold
// edits not yet on disk.
ScriptFile duplicateScript(Project& project, const ScriptFile& script, const std::string& source) {
    const std::string fileName = createNumbered(project, script.url.parent_path(), script.name() + " copy", source);
    const ScriptFile copy = sibling(script, fileName);
    auto& scripts = project.file.scripts;
    if (auto it = scripts.find(script.relativePath); it != scripts.end()) {
        // Copied and not moved, since the original keeps its settings.
        auto settings = it->second;
        scripts[copy.relativePath] = std::move(settings);
    }
    return copy;
}

void removeScript(Project& project, const ScriptFile& script,
                  const std::function<void(const std::filesystem::path&)>& remover) {
    // The caller decides how the file goes. If `remover` throws, the settings stay with the
    // script.
    remover(script.url);
    project.file.scripts.erase(script.relativePath);
}

// `scripts` must still list the script that goes, or there is no answer. In a, b, c, removing b
// selects c and removing c selects b; a sole script gives none.
std::optional<std::string> neighbor(const std::string& relativePath, const std::vector<ScriptFile>& scripts) {
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].relativePath != relativePath) continue;
        if (i + 1 < scripts.size()) return scripts[i + 1].relativePath;
        if (i > 0) return scripts[i - 1].relativePath;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace ScriptFiles

}  // namespace qm::kit
