#pragma once
// One security's price history as the engine answers "data.bars", and the fetching of a long day
// range in pieces when the engine refuses it whole.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/CorporateAction.h"
#include "core/values/Day.h"
#include "core/values/Moment.h"
#include "core/values/Money.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct Bars {
    SecurityID id;
    std::vector<Day> dates;
    std::optional<std::vector<std::string>> times;  // "HH:MM" per bar, intraday data only
    std::vector<Money> open;
    std::vector<Money> high;
    std::vector<Money> low;
    std::vector<Money> close;
    std::vector<int64_t> volume;
    std::vector<CorporateAction> actions;

    // One moment per bar: whole days without times; with times, as many as the shorter list, each
    // the day at its time, or the whole day when the time is not "HH:MM".
    std::vector<Moment> moments() const;

    // This piece followed by a later piece of the same security.
    Bars followedBy(const Bars& later) const;

    // The middle day of from..to at which a refused range is cut (from..mid and mid+1..to); nothing
    // when the range cannot be cut (a single day, or to before from).
    static std::optional<Day> splitDay(Day from, Day to);

    // Whether an engine failure is the refusal of a range too large to answer whole: code
    // "BAD_REQUEST" with details that are an object holding "bars" (of any value, null included).
    static bool isRangeRefusal(std::string_view code, const std::optional<Json>& details);

    // The bars of from..to through `fetch(Day from, Day to) -> Bars`, which throws on failure. Each
    // range is first asked for whole; a failure for which `isRefusal(std::exception_ptr)` holds
    // splits the range at splitDay and fetches the two halves the same way, one after the other,
    // earliest first, joining them with followedBy. Any other failure, and a refusal of a range that
    // cannot be split, is rethrown unchanged.
    // GCC 12 calls the recursion infinite when it inlines a `fetch` that always throws, though
    // every call ends in a rethrow once a range can't be split.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
#endif
    template <class Fetch, class IsRefusal>
    static Bars inPieces(Day from, Day to, Fetch&& fetch, IsRefusal&& isRefusal) {
        std::exception_ptr failure;
        try {
            return fetch(from, to);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isRefusal(failure)) std::rethrow_exception(failure);
        auto mid = splitDay(from, to);
        if (!mid) std::rethrow_exception(failure);
        Day next = Day::fromDaysSinceEpoch(mid->daysSinceEpoch() + 1);
        Bars first = inPieces(from, *mid, fetch, isRefusal);
        Bars second = inPieces(next, to, fetch, isRefusal);
        return first.followedBy(second);
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // The same in continuation style, for callers whose fetch completes later (a future's
    // continuation, an event loop): `fetch(from, to, onBars, onFailure)` calls exactly one of the
    // two; the pieces are still asked one at a time, earliest first, and exactly one of `done` and
    // `failed` is called at the end.
    using OnBars = std::function<void(Bars)>;
    using OnFailure = std::function<void(std::exception_ptr)>;
    using Fetch = std::function<void(Day from, Day to, OnBars onBars, OnFailure onFailure)>;
    using IsRefusal = std::function<bool(std::exception_ptr)>;
    static void inPiecesAsync(Day from, Day to, Fetch fetch, IsRefusal isRefusal, OnBars done, OnFailure failed);

    static Bars fromJson(const JsonIn& in);
    // "id", "dates", "times" (when present), "open", "high", "low", "close", "volume", "actions"
    Json toJson() const;

    friend bool operator==(const Bars&, const Bars&) = default;
};

}  // namespace qm::core
