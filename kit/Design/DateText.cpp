/*
 * Writes days and moments for display through ICU, with the locale deciding order, separators and
 * names. Skeletons such as "yMMMd" say which fields to show, not their order. Clock times pass
 * through local first and then take the same path as moments. Two functions go beyond plain
 * writing: isoDays rewrites the ISO days inside a sentence, and fieldFormat turns ICU's pattern
 * into Qt's letters for an editable field.
 */
#include "kit/Design/DateText.h"

#include <QDateTime>
#include <algorithm>
#include <cctype>

#include "kit/Design/IcuText.h"

namespace qm::kit {

std::string DateText::day(const core::Day& d, const QLocale& locale) {
    return IcuText::date(d.year, d.month, d.day, "yMMMd", locale);
}

std::string DateText::full(const core::Day& d, const QLocale& locale) {
    return IcuText::date(d.year, d.month, d.day, "yMMMMEEEEd", locale);
}

std::string DateText::formatted(const core::Moment& moment, const QLocale& locale) {
    std::string out = day(moment.day, locale);
    if (auto t = moment.time()) out += ", " + *t;
    return out;
}

std::string DateText::compact(const core::Moment& moment, const QLocale& locale) {
    auto t = moment.time();
    if (!t) return formatted(moment, locale);
    // The year is dropped only when there is a time to show; a moment without one keeps it through
    // formatted.
    return tick(moment.day, Tick::day, locale) + ", " + *t;
}

std::string DateText::numeric(const core::Moment& moment, const QLocale& locale) {
    std::string out = IcuText::date(moment.day.year, moment.day.month, moment.day.day, "yyMd", locale);
    if (auto t = moment.time()) out += ", " + *t;
    return out;
}

std::optional<std::string> DateText::range(const std::optional<core::Day>& first, const std::optional<core::Day>& last,
                                           const QLocale& locale) {
    if (!first || !last) return std::nullopt;
    return day(*first, locale) + " \u2013 " + day(*last, locale);
}

core::Moment DateText::local(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QDate d = t.date();
    // Minutes since midnight, with seconds dropped: 14:30:59 gives 14 * 60 + 30 = 870.
    return core::Moment{core::Day{d.year(), d.month(), d.day()}, t.time().hour() * 60 + t.time().minute()};
}

std::string DateText::formatted(std::chrono::system_clock::time_point at, const QLocale& locale) {
    return formatted(local(at), locale);
}

std::string DateText::compact(std::chrono::system_clock::time_point at, const QLocale& locale) {
    return compact(local(at), locale);
}

std::string DateText::isoDays(std::string_view text, const QLocale& locale) {
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    auto alnum = [&](size_t i) { return std::isalnum(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_'; };
    // A day that is a folder's or a file's name in a path ("scans/2024-12-31/", "2024-12-31.csv")
    // stays as the path has it.
    auto slash = [&](size_t i) { return text[i] == '/' || text[i] == '\\'; };
    auto joined = [&](size_t i) { return alnum(i) || text[i] == '-' || slash(i); };
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        // A dot followed by a letter or digit makes the day part of a file name. A dot that ends a
        // sentence does not, so "on 2016-01-04." is still rewritten.
        const bool extension = i + 11 < text.size() && text[i + 10] == '.' && alnum(i + 11);
        // A letter, digit, underscore, hyphen or slash on either side means the ten characters
        // belong to something longer. The bounds tests come first because joined reads the text
        // without checking.
        const bool alone = (i == 0 || !joined(i - 1)) && (i + 10 >= text.size() || !joined(i + 10)) && !extension;
        // The length test must come before the reads at i + 4 and i + 7. When fromIso gives no
        // day, one character is copied and the scan moves on.
        if (alone && i + 10 <= text.size() && digit(i) && text[i + 4] == '-' && text[i + 7] == '-')
            if (auto day = core::Day::fromIso(text.substr(i, 10))) {
                out += DateText::day(*day, locale);
                i += 10;
                continue;
            }
        out += text[i++];
    }
    return out;
}

// Asks for the same skeleton as day; the two must change together, or a field would write a day
// differently from day.
std::string DateText::fieldFormat(const QLocale& locale) {
    // ICU's letters into Qt's: quoted text stays quoted (both quote with ' and write '' for one);
    // a year of one or of four or more letters is the whole year; the stand-alone month reads as
    // the month; day and month counts mean the same in both.
    const std::string pattern = IcuText::datePattern("yMMMd", locale);
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            // A doubled quote flips this twice and so leaves the state as it was, with both quotes
            // copied.
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Quoted letters are plain words: in "d 'de' MMM" the d of "de" must not turn into a day
        // field.
        if (quoted || !letter) {
            out += c;
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        // "d. MMM y" becomes "d. MMM yyyy". The caps on month and day keep to what DateEntry
        // reads: three or more d would be a weekday's name there, which it refuses.
        if (c == 'y') out += n == 2 ? "yy" : "yyyy";
        else if (c == 'M' || c == 'L') out += std::string(std::min<size_t>(n, 4), 'M');
        else if (c == 'd') out += std::string(std::min<size_t>(n, 2), 'd');
        // Any other field (an era, a cyclic year) has no place in a date field's text.
        i += n;
    }
    return out;
}

std::string DateText::tick(const core::Day& d, Tick format, const QLocale& locale) {
    switch (format) {
    case Tick::year:
        return IcuText::date(d.year, d.month, d.day, "y", locale);
    case Tick::month:
        return IcuText::date(d.year, d.month, d.day, "yMMM", locale);
    case Tick::day:
        return IcuText::date(d.year, d.month, d.day, "MMMd", locale);
    }
    return {};
}

}  // namespace qm::kit
