/*
 * Reads typed text as a calendar day, or explains in a sentence why it cannot. The text is first
 * walked alongside the field's format, then tried as an ISO date; only numbers come out of that
 * step, and read checks year, month and day in turn. The overload with a range runs the plain read
 * first and then compares the day with both ends. A result holds either a day or a problem, so a
 * refused day is not passed on.
 */
#include "kit/Design/DateEntry.h"

#include <QDate>
#include <QRegularExpression>
#include <vector>

#include "kit/Design/DateText.h"

namespace qm::kit {

namespace {

struct Fields {
    // -1 marks a field not read yet, which keeps it apart from a typed 0; that 0 is refused later
    // with a sentence of its own.
    int year = -1;
    int month = -1;
    int day = -1;
    bool twoDigitYear = false;
};

bool isSpace(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); }

// Digits at `at`, at most `most` of them; none read gives -1.
int number(const QString& text, qsizetype& at, int most) {
    int value = 0;
    int read = 0;
    // Stops after `most` digits and leaves the rest for the next part of the format. isDigit takes
    // digits of other scripts too, and digitValue gives their worth.
    while (at < text.size() && read < most && text[at].isDigit()) {
        value = value * 10 + text[at].digitValue();
        ++at;
        ++read;
    }
    return read == 0 ? -1 : value;
}

// The month whose name starts the text at `at`, the longest name that fits.
int monthName(const QString& text, qsizetype& at, const QLocale& locale) {
    int best = -1;
    qsizetype length = 0;
    for (int m = 1; m <= 12; ++m) {
        QStringList names{locale.monthName(m, QLocale::LongFormat), locale.monthName(m, QLocale::ShortFormat),
                          locale.standaloneMonthName(m, QLocale::LongFormat),
                          locale.standaloneMonthName(m, QLocale::ShortFormat)};
        // n is fixed before the loop, so the dotless forms added here are not visited again.
        for (int i = 0, n = int(names.size()); i < n; ++i)
            if (names[i].endsWith(QLatin1Char('.'))) names << names[i].chopped(1);
        for (const QString& name : names) {
            // Only a longer name replaces a match: for "March 5" the full "March" is kept and
            // "Mar" passed over. Taking "Mar" would leave "ch" unread and fail the text.
            if (name.isEmpty() || name.size() <= length) continue;
            if (text.mid(at, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                best = m;
                length = name.size();
            }
        }
    }
    if (best > 0) at += length;
    return best;
}

// The fields of `text` read in `format`; nothing when the text doesn't follow it.
std::optional<Fields> fields(const QString& text, const QString& format, const QLocale& locale) {
    Fields f;
    qsizetype at = 0;
    const auto skipSpaces = [&] {
        while (at < text.size() && isSpace(text[at])) ++at;
    };
    skipSpaces();
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text, '' for one quote.
            qsizetype j = i + 1;
            QString literal;
            while (j < format.size()) {
                if (format[j] == QLatin1Char('\'')) {
                    if (j + 1 < format.size() && format[j + 1] == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += format[j++];
            }
            // Two quotes side by side stand for one quote, though the loop above finds no text
            // between them.
            if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\'')) literal = QStringLiteral("'");
            if (text.mid(at, literal.size()).compare(literal, Qt::CaseInsensitive) != 0) return std::nullopt;
            at += literal.size();
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            qsizetype n = 1;
            while (i + n < format.size() && format[i + n] == c) ++n;
            i += n;
            if (c == QLatin1Char('d')) {
                if (n > 2) return std::nullopt;  // a weekday's name: not in a field's format
                f.day = number(text, at, 2);
                if (f.day < 0) return std::nullopt;
            } else if (c == QLatin1Char('M')) {
                f.month = n >= 3 ? monthName(text, at, locale) : number(text, at, 2);
                if (f.month < 0) return std::nullopt;
            } else {
                f.twoDigitYear = n == 2;
                const qsizetype from = at;
                f.year = number(text, at, n == 2 ? 2 : 4);
                // A "yy" year needs exactly two digits; the other lengths take one to four.
                if (f.year < 0 || (n == 2 && at - from != 2)) return std::nullopt;
            }
            continue;
        }
        if (isSpace(c)) {
            while (i < format.size() && isSpace(format[i])) ++i;
            // A run of spaces in the format matches any run in the text, even none, so "5Mar 2024"
            // fits "d MMM yyyy".
            skipSpaces();
            continue;
        }
        // Punctuation: as the format has it, spaces before it allowed.
        skipSpaces();
        if (at >= text.size() || text[at] != c) return std::nullopt;
        ++at;
        ++i;
    }
    skipSpaces();
    // Text left over, or a field the format did not supply, counts as not following it. Whether
    // the numbers make a real day is left to read.
    if (at != text.size() || f.year < 0 || f.month < 0 || f.day < 0) return std::nullopt;
    return f;
}

std::optional<Fields> isoFields(const QString& text) {
    // The year must have four digits and come first, so "5-3-2024" is not taken for an ISO date.
    static const QRegularExpression iso(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = iso.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return Fields{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), false};
}

std::string dayText(const core::Day& d, const QString& format, const QLocale& locale) {
    return locale.toString(QDate(d.year, d.month, d.day), format).toStdString();
}

}  // namespace

DateEntry DateEntry::read(const QString& text, const QString& format, const core::Day& example, const QLocale& locale) {
    auto f = fields(text, format, locale);
    if (!f) f = isoFields(text);
    if (!f) {
        // The example may not be a real day; March 5, 2024 then shows the form instead.
        const std::string shown = QDate(example.year, example.month, example.day).isValid()
                                      ? dayText(example, format, locale)
                                      : locale.toString(QDate(2024, 3, 5), format).toStdString();
        return {std::nullopt, "Not a date: write one as " + shown + "."};
    }
    // A two-digit year is this century's, as the field writes it back in four.
    if (f->twoDigitYear) f->year += 2000;
    // The century is added before this test, so "00" in a two-digit field means 2000 and not the
    // refused year 0.
    if (f->year < 1) return {std::nullopt, "Not a date: a year starts at 1."};
    if (f->month < 1 || f->month > 12) return {std::nullopt, "Not a date: a year has 12 months."};
    // Year and month have passed their checks by now, so the month has a length. "2019-02-29" gets
    // this far and is refused because 29 is above 28.
    const int length = QDate(f->year, f->month, 1).daysInMonth();
    if (f->day < 1 || f->day > length)
        return {std::nullopt, "Not a date: " + locale.standaloneMonthName(f->month, QLocale::LongFormat).toStdString() + " " +
                                  std::to_string(f->year) + " has " + std::to_string(length) + " days."};
    return {core::Day{f->year, f->month, f->day}, {}};
}

DateEntry DateEntry::read(const QString& text, const QString& format, const Range& range, const QLocale& locale) {
    // The range's first day doubles as the example shown for unreadable text.
    DateEntry entry = read(text, format, range.first, locale);
    if (!entry.day) return entry;
    const bool early = *entry.day < range.first;
    // Both ends belong to the range, so a day equal to either is taken.
    if (!early && !(range.last < *entry.day)) return entry;
    if (!range.bounded)
        return {std::nullopt, "Not a date: write a year from " + std::to_string(range.first.year) + " to " +
                                  std::to_string(range.last.year) + "."};
    // The range is bounded from here on, so there are real limits to name along with the view's
    // reason.
    const std::string& reason = early ? range.before : range.after;
    const std::string choose = std::string(reason.empty() ? "Choose" : reason + ": choose") + " a day from " +
                               dayText(range.first, format, locale) + " to " + dayText(range.last, format, locale) + ".";
    return {std::nullopt, choose};
}

}  // namespace qm::kit
