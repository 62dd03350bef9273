/*
 * Turns completion items and call tips into what a view draws or a screen reader speaks. The
 * emphasis lengths are counted in whole user-perceived characters, so bold text does not end
 * inside an accented letter or an emoji. A call tip arrives with its argument range in UTF-8
 * bytes; the range is checked in those units and only then converted to UTF-16. The functions
 * share no state and can be called in any order.
 */
#include "kit/Editor/AssistText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include "kit/Editor/SourceText.h"

namespace qm::kit::AssistText {

namespace {

// The UTF-16 offsets at which each user-perceived character of `s` ends.
std::vector<qsizetype> characterEnds(const QString& s) {
    std::vector<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype at = 0;
    while (at < s.size()) {
        finder.setPosition(at);
        qsizetype next = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; stepping one unit instead keeps
        // the loop moving and lets it end.
        if (next <= at) next = at + 1;
        out.push_back(next);
        at = next;
    }
    return out;
}

}  // namespace

qsizetype boldPrefixLength(const QString& label, const QString& prefix) {
    if (prefix.isEmpty() || !label.toLower().startsWith(prefix.toLower())) return 0;
    const auto prefixEnds = characterEnds(prefix), labelEnds = characterEnds(label);
    const size_t n = prefixEnds.size();
    // Lower-casing can change how many characters a text has, so a matching prefix may count more
    // of them than the label; the whole label is then bold.
    if (n == 0 || n > labelEnds.size()) return label.size();
    // Counts characters, not units: for a label of "e", a combining accent and "x", the ends are 2
    // and 3, so the prefix "e" gives 2 and the accent is bold with its letter.
    return labelEnds[n - 1];
}

namespace {

const char* kindWord(core::CompletionKind k) {
    switch (k) {
        case core::CompletionKind::binding: return "binding";
        case core::CompletionKind::param: return "param";
        case core::CompletionKind::statement: return "statement";
        case core::CompletionKind::word: return "word";
        case core::CompletionKind::function: return "function";
        case core::CompletionKind::series: return "series";
        case core::CompletionKind::operator_: return "operator";
        case core::CompletionKind::ticker: return "ticker";
        case core::CompletionKind::index: return "index";
        case core::CompletionKind::sector: return "sector";
        case core::CompletionKind::industry: return "industry";
        case core::CompletionKind::exchange: return "exchange";
        case core::CompletionKind::userSeries: return "your series";
    }
    return "";
}

}  // namespace

QString spoken(const core::CompletionItem& item) {
    QStringList parts;
    if (!item.label.empty()) parts << QString::fromStdString(item.label);
    parts << QString::fromUtf8(kindWord(item.kind));
    if (!item.detail.empty()) parts << QString::fromStdString(item.detail);
    return parts.join(QStringLiteral(", "));
}

CallTipLines callTip(const core::CallTip& tip) {
    CallTipLines out;
    out.usage = QString::fromStdString(tip.usage);
    if (tip.active < 0 || tip.active >= static_cast<int64_t>(tip.args.size())) return out;
    const core::CallArgument& arg = tip.args[static_cast<size_t>(tip.active)];
    out.argument = QString::fromStdString(arg.name) + QStringLiteral(": ") + QString::fromStdString(arg.accepts);
    const auto bytes = static_cast<int64_t>(tip.usage.size());
    // The offsets count bytes of the UTF-8 usage, so they are held against its byte size, not
    // against the length of the converted string.
    if (arg.start < 0 || arg.start > arg.end || arg.end > bytes) return out;
    out.bold = SourceText::range(arg.start, arg.end, out.usage);
    return out;
}

}  // namespace qm::kit::AssistText
