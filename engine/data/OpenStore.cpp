/*
 * Wraps an open store and limits which of its days are visible. The constructor turns a lockbox
 * request into `through_`, the last visible day, and counts the trading days up to it; describe
 * then fills `info_` from what is visible, so it must run after both are set. `current` reopens
 * the store under the same request when a file has changed on disk, and `asOf` carries the lockbox
 * over to the store's state at a given fingerprint. Both leave the object they start from as it
 * was.
 */
#include "engine/data/OpenStore.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/data/TextScan.h"

namespace qm::engine::data {

using core::LockboxState;

namespace {

// Merges the calendars of the exchanges that have at least one security of a wanted kind.
// std::set_union needs sorted input and yields sorted days, with a day shared by two exchanges
// listed once.
std::vector<DayNumber> unionOf(const Store& store, bool (*wanted)(SecurityKind)) {
    std::set<std::string> exchanges;
    for (const auto& s : store.securities())
        if (wanted(s.kind)) exchanges.insert(s.exchange);
    std::vector<DayNumber> out;
    for (const auto& ex : exchanges) {
        auto cal = store.calendar(ex);
        std::vector<DayNumber> merged;
        std::set_union(out.begin(), out.end(), cal.begin(), cal.end(), std::back_inserter(merged));
        out = std::move(merged);
    }
    return out;
}

// Futures and coins are left out, so an exchange with only those adds nothing to the trading days.
bool exchangeKind(SecurityKind k) {
    return k == SecurityKind::stock || k == SecurityKind::etf || k == SecurityKind::index || k == SecurityKind::forex;
}
bool coinKind(SecurityKind k) { return k == SecurityKind::crypto; }

size_t countThrough(const std::vector<DayNumber>& days, DayNumber through) {
    return static_cast<size_t>(std::upper_bound(days.begin(), days.end(), through) - days.begin());
}

}  // namespace

OpenStore::OpenStore(std::shared_ptr<const Store> store, std::string path, std::optional<core::LockboxRequest> lockbox)
    : store_(std::move(store)), path_(std::move(path)), lockbox_(lockbox) {
    tradingDays_ = unionOf(*store_, exchangeKind);
    // A store with only coins or futures has no exchange calendar, so all its dates stand in as
    // trading days.
    if (tradingDays_.empty()) tradingDays_ = store_->allDates();
    const auto& all = store_->allDates();
    if (lockbox) {
        // A negative embargo would make `keep` larger than `at`, which would show days from the
        // held-back span and could index past the end of the trading days.
        if (lockbox->embargoDays < 0)
            throw DataError("BAD_REQUEST", "The lockbox’s embargo can’t be negative.");
        core::LockboxStamp stamp;
        stamp.state = lockbox->state;
        stamp.start = lockbox->start;
        stamp.embargoDays = lockbox->embargoDays;
        stamp.revealedAt = lockbox->revealedAt;
        if (lockbox->state == LockboxState::sealed) {
            if (all.empty()) throw DataError("BAD_REQUEST", "The data holds no days, so a lockbox can’t be sealed in it.");
            const DayNumber start = dayNumber(lockbox->start);
            // The start must lie after the first day, so that something stays visible, and no
            // later than the last, so that something is held back.
            if (start <= all.front() || start > all.back())
                throw DataError("BAD_REQUEST", "The lockbox starts on " + lockbox->start.iso() +
                                                   ", outside the data, which runs from " + dayOf(all.front()).iso() +
                                                   " to " + dayOf(all.back()).iso() + ".");
            const auto at = static_cast<int64_t>(std::lower_bound(tradingDays_.begin(), tradingDays_.end(), start) -
                                                 tradingDays_.begin());
            // `at` is the number of trading days before the start, and the embargo takes its days
            // off the end of those. With trading days 1 to 5 and 8 to 12, a start on 10 and an
            // embargo of 2, `at` is 7, `keep` is 5 and `through_` becomes day 5.
            const int64_t keep = at - lockbox->embargoDays;
            if (keep < 1)
                throw DataError("BAD_REQUEST", "An embargo of " + grouped(lockbox->embargoDays) +
                                                   " trading days reaches back past the data’s first day.");
            through_ = tradingDays_[static_cast<size_t>(keep - 1)];
            // Days with data but no exchange session (coins at the weekend) before the held-back
            // span stay visible; nothing on or after the embargo's first day does.
            DayNumber firstHidden = static_cast<size_t>(keep) < tradingDays_.size() ? tradingDays_[static_cast<size_t>(keep)] : start;
            // Without an embargo, a start that falls between sessions has its next trading day
            // after it. With the trading days above and a start on 6, that day is 8, and without
            // this line days 6 and 7 would be shown.
            firstHidden = std::min(firstHidden, start);
            auto lastVisible = std::lower_bound(all.begin(), all.end(), firstHidden);
            // In the example with the embargo, the first hidden day is 8, so coin bars on days 6
            // and 7 move `through_` from 5 to 7.
            if (lastVisible != all.begin()) through_ = std::max(through_, *(lastVisible - 1));
            stamp.dataThrough = dayOf(through_);
        } else {
            through_ = all.empty() ? INT32_MAX : all.back();
            stamp.dataThrough = all.empty() ? lockbox->start : dayOf(all.back());
        }
        stamp_ = stamp;
    }
    visibleTradingDays_ = countThrough(tradingDays_, through_);
    describe();
}

std::shared_ptr<const OpenStore> OpenStore::open(const std::string& path, std::optional<core::LockboxRequest> lockbox,
                                                 const Store::OpenProgress& progress) {
    auto store = Store::open(path, progress);
    return std::make_shared<const OpenStore>(std::move(store), path, std::move(lockbox));
}

// Callers must go on with the returned store, which is the same one as long as no file has
// changed. A null pointer comes back as null.
std::shared_ptr<const OpenStore> OpenStore::current(const std::shared_ptr<const OpenStore>& open) {
    if (!open) return open;
    const std::string changed = open->store()->changedFile();
    if (changed.empty()) return open;
    std::shared_ptr<const OpenStore> fresh;
    try {
        // Reopens with the original request, so the lockbox is worked out afresh by the same
        // rules.
        fresh = OpenStore::open(open->path(), open->lockbox_);
    } catch (const DataError& e) {
        std::error_code ec;
        if (!std::filesystem::exists(open->store()->folder(), ec))
            throw DataError("STORE_ERROR", "The data is gone from " + open->store()->folder().string() +
                                               ": its folder was moved or deleted after the data was opened.");
        throw DataError("STORE_ERROR", "The store file " + changed +
                                           " changed on disk after the data was opened, and the store can’t be "
                                           "opened again: " + e.what());
    }
    // Files may be rewritten and still hold the same data, so the fingerprint decides: only an
    // equal one lets the fresh store take the old one's place.
    if (fresh->store()->fingerprint() != open->store()->fingerprint())
        throw DataError("STORE_ERROR", "The store in " + open->store()->folder().string() +
                                           " was replaced on disk by other data after it was opened. Open the data again.");
    return fresh;
}

std::shared_ptr<const OpenStore> OpenStore::asOf(std::string_view fingerprint) const {
    auto view = store_->asOf(fingerprint);
    if (view == store_) return std::make_shared<const OpenStore>(*this);
    const auto& days = view->allDates();
    const DayNumber viewLast = days.empty() ? INT32_MIN : days.back();
    // A lockbox that starts inside the view hides there what it hid before.
    if (stamp_ && (stamp_->state != LockboxState::sealed || dayNumber(stamp_->start) <= viewLast)) {
        core::LockboxRequest request;
        request.start = stamp_->start;
        request.state = stamp_->state;
        request.embargoDays = stamp_->embargoDays;
        request.revealedAt = stamp_->revealedAt;
        return std::make_shared<const OpenStore>(view, path_, request);
    }
    // Reached without a lockbox, or with a sealed one that starts after the view's last day. The
    // constructor would reject such a start as outside the data, so the limit is set by hand. The
    // embargo may still reach into the view: with `through_` 7 and a view ending on day 9, days 8
    // and 9 stay hidden.
    auto out = std::make_shared<OpenStore>(view, path_, std::nullopt);
    if (stamp_) {
        out->through_ = std::min(through_, viewLast);
        out->stamp_ = stamp_;
        out->stamp_->dataThrough = dayOf(out->through_);
        out->visibleTradingDays_ = countThrough(out->tradingDays_, out->through_);
        // The constructor has already described the view without a limit. describe sets many
        // fields only under a condition, so old values would remain without this reset.
        out->info_ = core::OpenInfo{};
        out->describe();
    }
    return out;
}

// The span points into this object's own vector and is valid only while the object lives.
std::span<const DayNumber> OpenStore::tradingDays() const { return {tradingDays_.data(), visibleTradingDays_}; }

void OpenStore::describe() {
    const Store& s = *store_;
    core::OpenInfo& info = info_;
    info.store = path_;
    info.fingerprint = s.fingerprint();
    info.lockbox = stamp_;
    if (!s.seriesNames().empty()) info.series = s.seriesNames();
    if (s.lineage()) {
        try {
            auto o = core::JsonIn(*s.lineage()).object();
            // Collected apart from `info`, so that a failure halfway leaves no partial lineage
            // behind.
            std::vector<core::LineageEntry> entries;
            for (const auto& e : o.at("extends").array()) entries.push_back(core::LineageEntry::fromJson(e));
            info.extends = std::move(entries);
        } catch (const std::exception&) {
            // an unreadable lineage is left out
        }
    }
    const auto& all = s.allDates();
    const size_t visibleDays = countThrough(all, through_);
    info.dates = static_cast<int64_t>(visibleDays);
    if (visibleDays > 0) {
        info.firstDate = dayOf(all.front());
        info.lastDate = dayOf(all[visibleDays - 1]);
    }
    int64_t securities = 0, forex = 0;
    std::optional<DayNumber> firstTradable, firstCoin, firstFutures;
    std::set<DayNumber> futuresDays;
    std::set<std::string> exchanges, currencies;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only the days are read here, so that opening a store doesn't read (and compare) every price.
        std::span<const DayNumber> days = s.barDays(i);
        // A security whose first bar comes after `through_` is left with no days and skipped, so
        // neither it nor its exchange or currency shows in the info.
        days = days.first(static_cast<size_t>(std::upper_bound(days.begin(), days.end(), through_) - days.begin()));
        if (days.empty()) continue;
        const auto& sec = s.security(i);
        ++securities;
        exchanges.insert(sec.exchange);
        currencies.insert(sec.currency);
        switch (sec.kind) {
            case SecurityKind::stock:
            case SecurityKind::etf:
                if (sec.tradable && (!firstTradable || days.front() < *firstTradable)) firstTradable = days.front();
                break;
            case SecurityKind::crypto:
                if (!firstCoin || days.front() < *firstCoin) firstCoin = days.front();
                break;
            case SecurityKind::future:
                if (!firstFutures || days.front() < *firstFutures) firstFutures = days.front();
                futuresDays.insert(days.begin(), days.end());
                break;
            case SecurityKind::forex: {
                ++forex;
                // Both currencies of a pair are read from its ticker, keeping capital letters
                // only: "EUR/USD" becomes EURUSD and gives EUR and USD. With fewer than six
                // letters, only the security's own currency counts.
                const std::string& t = sec.tickerAsOf(through_);
                std::string letters;
                for (char c : t)
                    if (c >= 'A' && c <= 'Z') letters.push_back(c);
                if (letters.size() >= 6) {
                    currencies.insert(letters.substr(0, 3));
                    currencies.insert(letters.substr(3, 3));
                }
                break;
            }
            case SecurityKind::index:
                break;
        }
    }
    info.securities = securities;
    if (firstTradable) info.firstTradableDate = dayOf(*firstTradable);
    // Exchange trading days from the first tradable day (or every exchange day when nothing
    // trades on an exchange but forex pairs).
    {
        auto begin = firstTradable ? std::lower_bound(tradingDays_.begin(), tradingDays_.end(), *firstTradable)
                                   : tradingDays_.begin();
        auto end = tradingDays_.begin() + static_cast<long>(visibleTradingDays_);
        const bool hasExchange = firstTradable || forex > 0;
        info.tradableDates = hasExchange && end > begin ? static_cast<int64_t>(end - begin) : 0;
    }
    if (firstCoin) {
        info.firstCoinDate = dayOf(*firstCoin);
        auto coinDays = unionOf(s, coinKind);
        // The union holds the coins' whole calendars, hidden days included, so it is cut at
        // `through_` here.
        info.coinDates = static_cast<int64_t>(countThrough(coinDays, through_) -
                                              (std::lower_bound(coinDays.begin(), coinDays.end(), *firstCoin) - coinDays.begin()));
        if (firstTradable || firstFutures || forex > 0) {
            // Counts all visible dates from the earliest of these starts: with dates 1 to 10,
            // coins from 4 and stocks from 2, that is 9.
            DayNumber from = *firstCoin;
            if (firstTradable) from = std::min(from, *firstTradable);
            if (firstFutures) from = std::min(from, *firstFutures);
            info.mixedDates = static_cast<int64_t>(visibleDays - static_cast<size_t>(std::lower_bound(all.begin(), all.end(), from) - all.begin()));
        }
    }
    if (firstFutures) {
        info.firstFuturesDate = dayOf(*firstFutures);
        info.futuresDates = static_cast<int64_t>(futuresDays.size());
    }
    info.exchanges = std::vector<std::string>(exchanges.begin(), exchanges.end());
    std::vector<core::Currency> cur;
    for (const auto& c : currencies)
        if (auto x = core::Currency::fromRaw(c)) cur.push_back(*x);
    info.currencies = cur;
    if (forex > 0) info.forex = forex;
    if (s.barMinutes() > 0) {
        info.barMinutes = s.barMinutes();
        if (!s.sessions().empty()) {
            const auto& h = s.sessions().front();
            info.sessionOpen = hhmm(h.open);
            info.sessionClose = hhmm(h.close);
            // Rounds up, so a shorter last bar counts: a session of 390 minutes with 60-minute
            // bars has (390 + 59) / 60 = 7.
            info.sessionBars = (h.close - h.open + s.barMinutes() - 1) / s.barMinutes();
        }
    }
}

}  // namespace qm::engine::data
