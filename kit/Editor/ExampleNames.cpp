/*
 * Finds calls with quoted names by pattern, without parsing the script, and rewrites those names.
 * calls() is the one scanner: of() collects the distinct names from its result and fit() replaces
 * text at its positions, so both see the same calls. The positions hold only for the exact text
 * that was scanned.
 */
#include "kit/Editor/ExampleNames.h"

#include <QRegularExpression>

namespace qm::kit {

const QStringList& ExampleNames::tickerFunctions() {
    static const QStringList names = {"open", "high", "low", "close", "volume", "symbols"};
    return names;
}

bool ExampleNames::quotable(const QString& name) {
    return !name.contains(u'"') && !name.contains(u'\n') && !name.contains(u'\r');
}

std::vector<ExampleNames::Call> ExampleNames::calls(const QString& text) {
    // A call matches only when its arguments are all quoted strings and it closes on the same
    // line, so close("SPY", 20) is not found.
    static const QRegularExpression callPattern(QStringLiteral("([a-z_]+)\\(\\s*((?:\"[^\"\\n]*\"\\s*,?\\s*)+)\\)"));
    static const QRegularExpression quoted(QStringLiteral("\"([^\"\\n]*)\""));
    std::vector<Call> out;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) lineEnd = text.size();
        qsizetype codeEnd = lineEnd;
        // A // between quotes belongs to the name and starts no comment. The state begins afresh
        // on each line, so an unclosed quote does not affect the next one.
        bool inString = false;
        for (qsizetype i = lineStart; i < lineEnd; ++i) {
            if (text.at(i) == u'"') inString = !inString;
            else if (!inString && text.at(i) == u'/' && i + 1 < lineEnd && text.at(i + 1) == u'/') {
                codeEnd = i;
                break;
            }
        }
        const QString code = text.mid(lineStart, codeEnd - lineStart);
        auto it = callPattern.globalMatch(code);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString function = m.captured(1);
            const qsizetype argsStart = m.capturedStart(2);
            auto args = quoted.globalMatch(m.captured(2));
            while (args.hasNext()) {
                const auto a = args.next();
                // Match offsets count from their own substring, so the line and argument starts
                // are added. For a = close("SPY") on the first line the arguments start at 10,
                // which gives the name location 11, length 3, and the call location 4, length 12.
                out.push_back({function, a.captured(1),
                               {lineStart + argsStart + a.capturedStart(1), a.capturedLength(1)},
                               {lineStart + m.capturedStart(0), m.capturedLength(0)}});
                // Only symbols contributes all its strings; any other function gives just its
                // first.
                if (function != u"symbols") break;
            }
        }
        if (lineEnd >= text.size()) break;
        lineStart = lineEnd + 1;
    }
    return out;
}

ExampleNames ExampleNames::of(const QString& text) {
    ExampleNames out;
    for (const Call& c : calls(text)) {
        if (c.function == u"members") {
            if (!out.indexes.contains(c.name)) out.indexes << c.name;
        } else if (tickerFunctions().contains(c.function)) {
            if (!out.tickers.contains(c.name)) out.tickers << c.name;
        }
    }
    return out;
}

QString ExampleNames::fit(const QString& text, const QHash<QString, std::optional<QString>>& indexes,
                          const QHash<QString, QString>& tickers) {
    const std::vector<Call> found = calls(text);
    QString out = text;
    // Goes from back to front, so a replacement of another length does not shift the calls still
    // to be handled.
    for (auto c = found.rbegin(); c != found.rend(); ++c) {
        if (c->function == u"members" && indexes.contains(c->name)) {
            const std::optional<QString>& chosen = indexes.value(c->name);
            if (!chosen) {
                out.replace(c->call.location, c->call.length, QStringLiteral("all"));
            } else if (quotable(*chosen)) {
                out.replace(c->call.location, c->call.length, "members(\"" + *chosen + "\")");
            }
        } else if (tickerFunctions().contains(c->function) && tickers.contains(c->name)) {
            const QString chosen = tickers.value(c->name);
            if (quotable(chosen)) out.replace(c->range.location, c->range.length, chosen);
        }
    }
    return out;
}

}  // namespace qm::kit
