/*
 * Groups the examples for a menu and words the sheet that fits one to the data. groups() refers to
 * examples by position, so its result holds only while the list it was given keeps its order.
 * explanation() passes the missing names through orList(), which asks ICU for the locale's wording
 * and falls back to English.
 */
#include "kit/Editor/ExampleMenuItems.h"

#include <unicode/listformatter.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

#include "kit/Design/IcuText.h"
#include "kit/Editor/ExampleFit.h"

namespace qm::kit {

namespace ExampleMenuItems {

std::vector<ExampleMenuGroup> groups(const std::vector<ExampleScript>& examples) {
    std::vector<ExampleMenuGroup> out;
    ExampleMenuGroup loose;
    std::map<std::u32string, std::pair<QString, std::vector<size_t>>> folders;  // code-point order
    for (size_t i = 0; i < examples.size(); ++i) {
        const auto& folder = examples[i].folder;
        if (!folder) {
            loose.examples.push_back(i);
            continue;
        }
        // QString orders by UTF-16 unit, which puts surrogate pairs before U+E000; UTF-32 keys
        // avoid that. Keys are the folders as found, so "Zeta" precedes "alpha", and "trend" and
        // "Trend" stay two groups with the same title.
        auto& entry = folders[folder->toStdU32String()];
        entry.first = *folder;
        entry.second.push_back(i);
    }
    if (!loose.examples.empty()) out.push_back(std::move(loose));
    for (auto& [key, entry] : folders) out.push_back({folderTitle(entry.first), std::move(entry.second)});
    return out;
}

QString folderTitle(const QString& folder) {
    QString out = folder;
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        // One unit replaces one unit, so i stays valid: "RSI pullback" becomes "Rsi Pullback".
        out[i] = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

}  // namespace ExampleMenuItems

namespace ExampleFitText {

QString title(const ExampleFitModel& fit) {
    return QStringLiteral("Fit \u201c") + fit.example.title + QStringLiteral("\u201d to Your Data");
}

QString orList(const QStringList& names, const QLocale& locale) {
    if (names.isEmpty()) return {};
    // ICU does nothing when handed a status that already holds a failure, so it has to start at
    // zero.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
        icu::Locale(IcuText::localeId(locale).c_str()), ULISTFMT_TYPE_OR, ULISTFMT_WIDTH_WIDE, status));
    if (U_SUCCESS(status) && formatter) {
        std::vector<icu::UnicodeString> items;
        for (const QString& n : names) items.push_back(icu::UnicodeString::fromUTF8(n.toStdString()));
        icu::UnicodeString joined;
        formatter->format(items.data(), int32_t(items.size()), joined, status);
        if (U_SUCCESS(status)) {
            std::string utf8;
            joined.toUTF8String(utf8);
            return QString::fromStdString(utf8);
        }
    }
    // English when the locale's patterns are missing.
    if (names.size() == 1) return names.front();
    if (names.size() == 2) return names[0] + QStringLiteral(" or ") + names[1];
    // For A, B and C, mid(0, 2) gives "A, B", then ", or C" follows.
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", or ") + names.back();
}

QString explanation(const ExampleFitModel& fit, const QLocale& locale) {
    return QStringLiteral("Your data has no ") + orList(fit.indexes + fit.tickers, locale) +
           QStringLiteral(". Read instead:");
}

// Looks up the missing ticker, not its replacement. No entry counts as unconfirmed, and check()
// enters none, so a model with missing tickers starts unconfirmed.
bool tickersConfirmed(const ExampleFitModel& fit) {
    for (const QString& t : fit.tickers)
        if (!fit.found.value(t, false)) return false;
    return true;
}

}  // namespace ExampleFitText

}  // namespace qm::kit
