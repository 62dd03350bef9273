/*
 * Reads example scripts from disk and writes a chosen one into a project. load() walks the folder
 * and builds an ExampleScript from each file it can decode, while the constructor derives title
 * and summary from the source. addExample() uses only the name and source, and picks a file name
 * that neither the project folder nor its runs already use.
 */
#include "kit/Editor/ExampleScript.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <set>

#include "core/io/Files.h"
#include "core/io/Files.h"
#include "kit/Model/LocalizedOrder.h"

namespace qm::kit {

namespace {

// Tabs and Unicode space separators count; carriage returns do not, so trimming leaves them in
// place.
bool exampleBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && exampleBlank(s[b])) ++b;
    while (e > b && exampleBlank(s[e - 1])) --e;
    return s.mid(b, e - b).toString();
}

}  // namespace

ExampleScript::ExampleScript(QString name_, QString source_, std::optional<QString> folder_)
    : name(std::move(name_)), source(std::move(source_)), folder(std::move(folder_)) {
    // Lines end at a line feed; a carriage return and line feed together are one character that is
    // not a line feed, so they do not end a line.
    QStringList pieces;
    QStringView rest(source);
    while (true) {
        qsizetype at = 0;
        while ((at = rest.indexOf(u'\n', at)) > 0 && rest[at - 1] == u'\r') ++at;
        const QStringView line = at < 0 ? rest : rest.left(at);
        if (!line.startsWith(u"//")) break;
        // "// Buys highs." followed by "// Sells lows." gives "Buys highs. Sells lows."; the first
        // line not starting with // ends the summary.
        pieces << trimBlanks(line.mid(2));
        if (at < 0) break;
        rest = rest.mid(at + 1);
    }
    summary = pieces.join(u' ');
    // The Unicode option lets \s also match spaces outside ASCII, such as a no-break space.
    static const QRegularExpression declared(QStringLiteral("strategy\\s+\"([^\"]*)\""),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const auto m = declared.match(source);
    title = m.hasMatch() ? m.captured(1) : name;
}

std::vector<ExampleScript> ExampleScript::load(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<ExampleScript> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return out;
    const QString root = QString::fromStdString(folder.lexically_normal().string());
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& file = it->path();
        if (file.extension() != ".qlm") continue;
        std::string bytes;
        try {
            bytes = core::readFile(file);
        } catch (const std::exception&) {
            continue;
        }
        QStringDecoder decode(QStringDecoder::Utf8);
        QString source = decode(QByteArray::fromStdString(bytes));
        // The conversion above sets the error flag, so it can be tested only now. Each file has
        // its own decoder, so an error does not carry over to the next.
        if (decode.hasError()) continue;
        QString parent = QString::fromStdString(file.parent_path().lexically_normal().string());
        // With root "ex", a file in "ex/Trend/Weekly" leaves "/Trend/Weekly", trimmed to
        // "Trend/Weekly". A file directly in the root leaves nothing and gets no folder.
        QString sub = parent.startsWith(root) ? parent.mid(root.size()) : QString();
        while (sub.startsWith(u'/')) sub.remove(0, 1);
        while (sub.endsWith(u'/')) sub.chop(1);
        out.emplace_back(QString::fromStdString(file.stem().string()), std::move(source),
                         sub.isEmpty() ? std::nullopt : std::optional<QString>(sub));
    }
    // The file browser's order: letter case ignored, digits by their value.
    std::stable_sort(out.begin(), out.end(), [](const ExampleScript& a, const ExampleScript& b) {
        return localizedStandardCompare(a.title.toStdString(), b.title.toStdString()) < 0;
    });
    return out;
}

ScriptFile addExample(const Project& project, const ExampleScript& example) {
    const std::string base = example.name.toStdString();
    // A name that runs still carry would show them as the new script's own.
    const std::set<std::string> carried = project.namesRunsCarry();
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + " " + std::to_string(n);
        const std::string fileName = name + ".qlm";
        const std::filesystem::path url = project.folder / fileName;
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as taken. With
        // Breakout.qlm present and a run carrying "Breakout 2", the script becomes "Breakout
        // 3.qlm".
        if (carried.count(name) || std::filesystem::exists(std::filesystem::symlink_status(url, ec))) continue;
        core::writeNewFile(url, example.source.toStdString());
        return ScriptFile{fileName, url};
    }
}

}  // namespace qm::kit
