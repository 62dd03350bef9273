/*
 * Pairs the days of a price history with their times, joins pieces of it, and fetches a long range
 * asynchronously. When a fetch is refused, the range is cut at splitDay, each half goes through
 * inPiecesAsync again, and followedBy joins the results from the innermost halves outward. The
 * recursion shares no state: all it needs travels in the callbacks.
 */
#include "core/messages/Bars.h"

#include <algorithm>

#include "core/values/Values.h"

namespace qm::core {

std::vector<Moment> Bars::moments() const {
    std::vector<Moment> out;
    if (!times) {
        out.reserve(dates.size());
        for (const auto& d : dates) out.push_back(Moment{d, std::nullopt});
        return out;
    }
    size_t n = std::min(dates.size(), times->size());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Day 2024-01-02 with time "09:30" is parsed as "2024-01-02 09:30"; a text that fails to
        // parse still yields a moment, which keeps the indices in step with the bars.
        auto m = Moment::fromIso(dates[i].iso() + " " + (*times)[i]);
        out.push_back(m ? *m : Moment{dates[i], std::nullopt});
    }
    return out;
}

namespace {

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Bars Bars::followedBy(const Bars& later) const {
    Bars out = *this;
    append(out.dates, later.dates);
    // Times are joined only when both pieces have them. If only the later piece does, they are
    // dropped and moments() gives whole days.
    if (out.times && later.times) append(*out.times, *later.times);
    append(out.open, later.open);
    append(out.high, later.high);
    append(out.low, later.low);
    append(out.close, later.close);
    append(out.volume, later.volume);
    append(out.actions, later.actions);
    return out;
}

std::optional<Day> Bars::splitDay(Day from, Day to) {
    int64_t a = from.daysSinceEpoch();
    int64_t b = to.daysSinceEpoch();
    if (b <= a) return std::nullopt;
    // Half the days between the two, rounded down: two neighbouring days cut after the first.
    int64_t mid = a + (b - a) / 2;
    // Days 10 to 13 give 11, so the pieces are 10..11 and 12..13. The middle is below the last
    // day, so both pieces are non-empty and shorter than the range, which is what ends the
    // recursion.
    return Day::fromDaysSinceEpoch(mid);
}

void Bars::inPiecesAsync(Day from, Day to, Fetch fetch, IsRefusal isRefusal, OnBars done, OnFailure failed) {
    // Captures everything by value because fetch may call back after this function has returned.
    auto onFailure = [from, to, fetch, isRefusal, done, failed](std::exception_ptr failure) {
        if (!isRefusal(failure)) return failed(failure);
        auto mid = splitDay(from, to);
        if (!mid) return failed(failure);
        Day next = Day::fromDaysSinceEpoch(mid->daysSinceEpoch() + 1);
        inPiecesAsync(
            from, *mid, fetch, isRefusal,
            [next, to, fetch, isRefusal, done, failed](Bars first) {
                // The later half is asked for only once the earlier one has arrived whole; a
                // failure in either goes to failed, and no partial result is delivered.
                inPiecesAsync(
                    next, to, fetch, isRefusal,
                    [first = std::move(first), done](Bars second) { done(first.followedBy(second)); }, failed);
            },
            failed);
    };
    fetch(from, to, done, onFailure);
}

bool Bars::isRangeRefusal(std::string_view code, const std::optional<Json>& details) {
    return code == "BAD_REQUEST" && details && details->is_object() && details->contains("bars");
}

Bars Bars::fromJson(const JsonIn& in) {
    auto o = in.object();
    Bars b;
    b.id = o.required<SecurityID>("id");
    b.dates = o.required<std::vector<Day>>("dates");
    b.times = o.optional<std::vector<std::string>>("times");
    b.open = o.required<std::vector<Money>>("open");
    b.high = o.required<std::vector<Money>>("high");
    b.low = o.required<std::vector<Money>>("low");
    b.close = o.required<std::vector<Money>>("close");
    b.volume = o.required<std::vector<int64_t>>("volume");
    b.actions = o.required<std::vector<CorporateAction>>("actions");
    return b;
}

Json Bars::toJson() const {
    Json j = Json::object();
    j["id"] = id.rawValue;
    j["dates"] = core::toJson(dates);
    putOptional(j, "times", times);
    j["open"] = core::toJson(open);
    j["high"] = core::toJson(high);
    j["low"] = core::toJson(low);
    j["close"] = core::toJson(close);
    j["volume"] = volume;
    j["actions"] = core::toJson(actions);
    return j;
}

}  // namespace qm::core
