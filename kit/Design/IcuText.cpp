/*
 * Writes numbers, currency symbols, dates, date ranges and counted nouns as UTF-8 text through
 * ICU, for a given QLocale. Each call first turns the locale into an ICU id, then looks up a
 * formatter by that id and its options, building one on the first request. Formatters and the last
 * id are thread-local, so threads share none of them and no locks are needed; cached entries stay
 * until their thread ends. Dates are formatted from an instant in UTC, and the formatters are set
 * to UTC to match.
 */
#include "kit/Design/IcuText.h"

#include <unicode/datefmt.h>
#include <unicode/dtintrv.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/normalizer2.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>

#include "core/values/Day.h"

namespace qm::kit::IcuText {

namespace nf = icu::number;

namespace {

// The id of the locale asked for last on this thread: QLocale compares cheaply, its name does not.
const std::string& icuLocaleIdCached(const QLocale& locale) {
    // The returned reference is to this thread's single slot, so a later call with another locale
    // overwrites the text behind it. Copy the id if it must outlive such a call.
    thread_local QLocale last(QLocale::C);
    thread_local std::string id = localeId(QLocale(QLocale::C));
    if (!(locale == last)) {
        last = locale;
        id = localeId(locale);
    }
    return id;
}

std::string icuUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The returned reference stays valid as the cache grows, because each formatter lives on the heap
// and is never erased. It belongs to the calling thread.
const nf::LocalizedNumberFormatter& icuFormatter(const NumberSpec& spec, const QLocale& locale) {
    thread_local std::unordered_map<std::string, std::unique_ptr<nf::LocalizedNumberFormatter>> cache;
    const std::string& id = icuLocaleIdCached(locale);
    // Every option that changes the output must be part of the key; a new one left out would
    // return a formatter built for other settings.
    std::string key;
    key.reserve(id.size() + 16);
    key += id;
    key += '|';
    key += char('0' + int(spec.style));
    key += char('0' + spec.minFraction);
    key += char('0' + spec.maxFraction);
    key += spec.signAlways ? '+' : ' ';
    key += spec.currency;
    if (spec.compact) key += "|c";
    if (spec.significant > 0) key += "|s" + std::to_string(spec.significant);
    auto it = cache.find(key);
    if (it != cache.end()) return *it->second;

    UErrorCode status = U_ZERO_ERROR;
    // Half-even rounding sends exact ties to the even digit: 0.125 with two digits gives 0.12, and
    // 0.375 gives 0.38.
    nf::UnlocalizedNumberFormatter f = nf::NumberFormatter::with()
                                           .precision(nf::Precision::minMaxFraction(spec.minFraction, spec.maxFraction))
                                           .roundingMode(UNUM_ROUND_HALFEVEN)
                                           .sign(spec.signAlways ? UNUM_SIGN_EXCEPT_ZERO : UNUM_SIGN_AUTO);
    // A later precision replaces the earlier one, so compact text ignores the fraction digits:
    // 1,234,567 reads 1.2M in English. An explicit `significant` on the next line replaces this in
    // turn.
    if (spec.compact) f = f.notation(nf::Notation::compactShort()).precision(nf::Precision::maxSignificantDigits(2));
    if (spec.significant > 0) f = f.precision(nf::Precision::minMaxSignificantDigits(1, spec.significant));
    switch (spec.style) {
    case NumberStyle::plain:
        break;
    case NumberStyle::percent:
        // ICU's percent unit adds only the sign, so the scale does the multiplying: 0.25 reads
        // 25%.
        f = f.unit(icu::NoUnit::percent()).scale(nf::Scale::powerOfTen(2));
        break;
    case NumberStyle::currency: {
        icu::UnicodeString code = icu::UnicodeString::fromUTF8(spec.currency);
        f = f.unit(icu::CurrencyUnit(code.getTerminatedBuffer(), status));
        break;
    }
    }
    if (U_FAILURE(status)) {
        // An unknown code still formats: as a plain number behind the code.
        status = U_ZERO_ERROR;
    }
    auto made = std::make_unique<nf::LocalizedNumberFormatter>(f.locale(icu::Locale(id.c_str())));
    return *cache.emplace(std::move(key), std::move(made)).first->second;
}

// Shares `status` with the formatting call that made `result`, so a failure in either step gives
// an empty string.
std::string icuFormatted(nf::FormattedNumber&& result, UErrorCode& status) {
    icu::UnicodeString s = result.toString(status);
    if (U_FAILURE(status)) return {};
    return icuUtf8(s);
}

}  // namespace

std::string localeId(const QLocale& locale) {
    // The C locale reads as United States English: ICU's POSIX variant drops grouping.
    if (locale.language() == QLocale::C) return "en_US";
    // Gives language and territory, such as de_DE, a form ICU accepts as a locale id.
    return locale.name().toStdString();
}

std::string number(double value, const NumberSpec& spec, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    return icuFormatted(icuFormatter(spec, locale).formatDouble(value, status), status);
}

// Takes the number as decimal text, so digits beyond a double's precision survive; the spec still
// rounds to its own digits. Text that ICU can't parse as a number gives an empty string.
std::string decimal(std::string_view text, const NumberSpec& spec, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    return icuFormatted(icuFormatter(spec, locale).formatDecimal(icu::StringPiece(text.data(), int32_t(text.size())),
                                                                 status),
                        status);
}

std::string currencySymbol(const std::string& code, const QLocale& locale) {
    // Must stay alive until the return: when ICU knows no symbol, the name it hands back can be
    // this very buffer.
    icu::UnicodeString ucode = icu::UnicodeString::fromUTF8(code);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const UChar* name = ucurr_getName(ucode.getTerminatedBuffer(), icuLocaleIdCached(locale).c_str(),
                                      UCURR_SYMBOL_NAME, nullptr, &length, &status);
    if (U_FAILURE(status) || !name || length == 0) return code;
    return icuUtf8(icu::UnicodeString(name, length));
}

// Walks whole code points, so a letter stored as two UTF-16 units is tested once. Empty text is
// false; CHF is true and US$ is false.
bool allLetters(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    if (s.isEmpty()) return false;
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        if (!u_isalpha(c)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// The skeleton names the wanted fields, and ICU picks their order and punctuation for the locale.
// Finding that pattern is the costly part, so the finished format is cached by locale and
// skeleton.
std::string date(int year, int month, int day, const char* skeleton, const QLocale& locale) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    const std::string& id = icuLocaleIdCached(locale);
    std::string key = id + "|" + skeleton;
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale loc(id.c_str());
        std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(loc, status));
        // Without a generator the skeleton itself serves as the pattern.
        icu::UnicodeString pattern = U_SUCCESS(status) ? gen->getBestPattern(icu::UnicodeString(skeleton), status)
                                                       : icu::UnicodeString(skeleton);
        status = U_ZERO_ERROR;
        auto fmt = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            fmt = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("y-MM-dd"), status);
        }
        // The format takes ownership of the zone. It must be UTC because `when` is counted in UTC;
        // a local zone could show a neighbouring day.
        fmt->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        it = cache.emplace(key, std::move(fmt)).first;
    }
    const int64_t days = core::Day{year, month, day}.daysSinceEpoch();
    // UDate counts milliseconds from the start of 1970, so day 1 becomes 129,600,000.
    const UDate when = (double(days) * 86400.0 + 43200.0) * 1000.0;  // noon, clear of any day boundary
    icu::UnicodeString out;
    it->second->format(when, out);
    return icuUtf8(out);
}

// Returns the pattern itself rather than a formatted date. It builds a generator on every call, so
// avoid it in tight loops; on failure the skeleton comes back unchanged.
std::string datePattern(const char* skeleton, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc(icuLocaleIdCached(locale).c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status)) return skeleton;
    const icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString(skeleton), status);
    return U_SUCCESS(status) ? icuUtf8(pattern) : std::string(skeleton);
}

// Makes a key for comparing text without regard to case or to how accents are encoded: É as one
// character or as E plus an accent both become é. It is not for display, since folding also turns
// ß into ss.
std::string folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    if (U_SUCCESS(status)) s = nfc->normalize(s, status);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave text that is no longer composed, so it is normalised again.
    if (U_SUCCESS(status)) s = nfc->normalize(s, status);
    return icuUtf8(s);
}


// ICU writes fields common to both dates once, so two days of one month can share its name and
// year.
std::string dateInterval(int fromYear, int fromMonth, int fromDay, int toYear, int toMonth, int toDay,
                         const char* skeleton, const QLocale& locale) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::DateIntervalFormat>> cache;
    const std::string& id = icuLocaleIdCached(locale);
    const std::string key = id + "|" + skeleton;
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateIntervalFormat> fmt(
            icu::DateIntervalFormat::createInstance(icu::UnicodeString(skeleton), icu::Locale(id.c_str()), status));
        // Falls back to two full dates joined by an en dash. Nothing is cached here, so the next
        // call tries again.
        if (U_FAILURE(status) || !fmt) {
            return date(fromYear, fromMonth, fromDay, skeleton, locale) + " \u2013 " +
                   date(toYear, toMonth, toDay, skeleton, locale);
        }
        fmt->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        it = cache.emplace(key, std::move(fmt)).first;
    }
    // Uses the same noon instant as `date`, so both show the same day for the same input.
    auto noon = [](int y, int m, int d) { return (double(core::Day{y, m, d}.daysSinceEpoch()) * 86400.0 + 43200.0) * 1000.0; };
    icu::DateInterval interval(noon(fromYear, fromMonth, fromDay), noon(toYear, toMonth, toDay));
    icu::UnicodeString out;
    icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
    UErrorCode status = U_ZERO_ERROR;
    it->second->format(&interval, out, pos, status);
    return icuUtf8(out);
}

}  // namespace qm::kit::IcuText

namespace qm::kit::IcuText {

// The number follows `locale`, but the word is chosen by English plural rules, so `one` and
// `other` must be English forms.
std::string counted(int64_t n, std::string_view one, std::string_view other, const QLocale& locale) {
    thread_local std::unique_ptr<icu::PluralRules> english = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale::getEnglish(), status));
        return U_SUCCESS(status) ? std::move(rules) : nullptr;
    }();
    std::string out = number(double(n), NumberSpec{}, locale);
    // Beyond 2^53 a double can't hold every whole number: 9,007,199,254,740,993 would end in 2.
    // QLocale writes these from the integer itself.
    if (n > (int64_t(1) << 53) || n < -(int64_t(1) << 53)) out = locale.toString(qlonglong(n)).toStdString();
    // Stands in when the plural rules couldn't be loaded.
    bool singular = n == 1;
    if (english) {
        // Clamping stops a large count from wrapping to a small one: 4,294,967,297 cut to 32 bits
        // would be 1 and read as singular.
        const icu::UnicodeString form = english->select(int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
        singular = form == icu::UnicodeString(u"one");
    }
    out += ' ';
    out += singular ? one : other;
    return out;
}

}  // namespace qm::kit::IcuText
