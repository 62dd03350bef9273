#include "kit/Design/TextMarks.h"


namespace qm::kit {

std::string TextMarks::quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('`', i);
        if (open == std::string_view::npos) break;
        const size_t close = text.find('`', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        out += "\u201C";
        out.append(text.substr(open + 1, close - open - 1));
        out += "\u201D";
        i = close + 1;
    }
    out.append(text.substr(i));
    return out;
}

QString TextMarks::quoted(const QString& text) { return QString::fromStdString(quoted(text.toStdString())); }

QString TextMarks::isolated(const QString& name) {
    if (name.isEmpty()) return name;
    QString out;
    out.reserve(name.size() + 2);
    out += QChar(0x2068);
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Embeddings, overrides and isolates of the name's own are left out: they would reorder
        // the name's letters (an override shows "gpj.exe" for "exe.jpg") or end the fence early.
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) continue;
        out += c;
    }
    out += QChar(0x2069);
    return out;
}

QString TextMarks::plain(const QString& text) {
    QString out = text;
    out.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return out;
}

std::string TextMarks::isolated(std::string_view name) {
    return isolated(QString::fromUtf8(name.data(), qsizetype(name.size()))).toStdString();
}

QString TextMarks::cutInWords(const QString& text, int room, const std::function<int(const QString&)>& width) {
    if (width(text) <= room) return text;
    const QString ellipsis(QChar(0x2026));
    // The last space that leaves a part which fits, with its ellipsis, ends the words kept.
    for (qsizetype at = text.lastIndexOf(QLatin1Char(' ')); at > 0; at = text.lastIndexOf(QLatin1Char(' '), at - 1)) {
        QString kept = text.left(at);
        // What parted the words kept from those left out goes with them.
        static const QString parting = QStringLiteral(",;: \u00B7\u2013\u2014");
        while (!kept.isEmpty() && parting.contains(kept.back())) kept.chop(1);
        if (kept.isEmpty()) continue;
        // A figure keeps the word it counts ("61 days", never "61…").
        const QString lastWord = kept.mid(kept.lastIndexOf(QLatin1Char(' ')) + 1);
        if (!lastWord.isEmpty() && lastWord.front().isDigit() && at + 1 < text.size() && text.at(at + 1).isLetter()) continue;
        kept += ellipsis;
        if (width(kept) <= room) return kept;
    }
    return {};
}

}  // namespace qm::kit
