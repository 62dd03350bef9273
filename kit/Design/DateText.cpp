#include "kit/Design/DateText.h"

#include <QDateTime>

#include "kit/Design/IcuText.h"

namespace qm::kit {

std::string DateText::day(const core::Day& d, const QLocale& locale) {
    return IcuText::date(d.year, d.month, d.day, "yMMMd", locale);
}

std::string DateText::fullDay(const core::Day& d, const QLocale& locale) {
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
    return tick(moment.day, Tick::day, locale) + ", " + *t;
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
    return core::Moment{core::Day{d.year(), d.month(), d.day()}, t.time().hour() * 60 + t.time().minute()};
}

std::string DateText::formatted(std::chrono::system_clock::time_point at, const QLocale& locale) {
    return formatted(local(at), locale);
}

std::string DateText::compact(std::chrono::system_clock::time_point at, const QLocale& locale) {
    return compact(local(at), locale);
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
