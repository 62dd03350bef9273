// Views of a store as it stood on an earlier day, and the fingerprint computed from a store's own
// columns (declared in Store.h).
#include <algorithm>
#include <set>

#include "core/json/JsonError.h"
#include "core/messages/LineageEntry.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/MarketData.h"
#include "engine/data/Store.h"

namespace qm::engine::data {

using core::Json;

// Moves the values into a shared vector and gives a column that points into it. The column's
// `owner` keeps that vector alive, so the pointer holds for as long as some copy of the column
// does.
template <class T>
Store::Column Store::ownedColumn(std::vector<T> values) {
    auto owned = std::make_shared<const std::vector<T>>(std::move(values));
    Column c;
    c.data = owned->data();
    c.count = owned->size();
    // Moved last, since the pointer and the count above are still read through `owned`.
    c.owner = std::move(owned);
    return c;
}

// Builds a second store that keeps this one's bar columns whole and instead cuts each security's
// block short. Calendars, series, memberships, rates and lineage are then made again from what is
// left, and the fingerprint comes last because it is computed from the finished view.
std::shared_ptr<const Store> Store::through(DayNumber day) const {
    std::shared_ptr<Store> v(new Store());
    v->folder_ = folder_;
    v->storeFormat_ = storeFormat_;
    v->barMinutes_ = barMinutes_;
    v->date_ = date_;
    v->minute_ = minute_;
    v->open_ = open_;
    v->high_ = high_;
    v->low_ = low_;
    v->close_ = close_;
    v->volume_ = volume_;
    v->checks_ = checks_;

    // Securities and their bars, in id order as here.
    std::set<int64_t> dropped;
    std::vector<size_t> fromIndex;  // view index -> index here
    for (size_t i = 0; i < securities_.size(); ++i) {
        BarColumns all = bars(i);
        std::optional<DayNumber> first;
        // A security without bars has no first day, and heldThrough() gets an empty value for it.
        if (!all.empty()) first = all.date.front();
        if (!heldThrough(securities_[i], first, day)) {
            dropped.insert(securities_[i].id.rawValue);
            continue;
        }
        SecurityInfo info = securities_[i];
        clipFactsThrough(info, day);
        const size_t kept = all.through(day).size();
        // The kept bars must be the first ones of the block, so only its end moves: a block [100,
        // 150) with 30 bars up to the day becomes [100, 130).
        v->blocks_.emplace_back(blocks_[i].first, blocks_[i].first + kept);
        v->barTotal_ += kept;
        // The size before the push is the security's index in the view. It can be lower than the
        // index here: when security 0 is dropped, security 1 becomes 0.
        v->byId_[info.id.rawValue] = v->securities_.size();
        v->securities_.push_back(std::move(info));
        fromIndex.push_back(i);
    }

    // Calendars again from the kept bars: an exchange's days with a bar, a coin exchange's every
    // day from a coin's first bar to its last.
    {
        struct ViewDays {
            std::map<DayNumber, int64_t> counts;
            std::set<DayNumber> everyDay;
            size_t securities = 0;
        };
        std::map<std::string, ViewDays, std::less<>> days;
        for (size_t k = 0; k < v->securities_.size(); ++k) {
            auto& ex = days[v->securities_[k].exchange];
            ++ex.securities;
            BarColumns b = v->bars(k);
            if (b.empty()) continue;
            if (v->securities_[k].kind == SecurityKind::crypto) {
                // Days without a bar between the two ends are put in as well.
                for (DayNumber d = b.date.front(); d <= b.date.back(); ++d) ex.everyDay.insert(d);
            } else {
                // Counts a security once per day however many bars it has that day: dates 10, 10,
                // 11 add one to day 10 and one to day 11. This needs bars of the same day to stand
                // together.
                DayNumber last = INT32_MIN;
                for (DayNumber d : b.date)
                    if (d != last) {
                        ++ex.counts[d];
                        last = d;
                    }
            }
        }
        std::vector<DayNumber> flat;
        for (const auto& [exchange, ex] : days) {
            // An exchange whose kept securities have no bars gets no calendar entry in the view.
            if (ex.counts.empty() && ex.everyDay.empty()) continue;
            DayNumber first = INT32_MAX, last = INT32_MIN;
            if (!ex.counts.empty()) {
                first = ex.counts.begin()->first;
                last = ex.counts.rbegin()->first;
            }
            if (!ex.everyDay.empty()) {
                first = std::min(first, *ex.everyDay.begin());
                last = std::max(last, *ex.everyDay.rbegin());
            }
            // One slot per day with both ends included: first 100 and last 104 give 5 slots, and
            // day 102 is at slot 2.
            std::vector<int64_t> counts(static_cast<size_t>(last - first + 1), 0);
            std::vector<char> every(counts.size(), 0);
            for (const auto& [d, c] : ex.counts) counts[static_cast<size_t>(d - first)] = c;
            for (DayNumber d : ex.everyDay) every[static_cast<size_t>(d - first)] = 1;
            const std::vector<DayNumber> cal = sessionDays(first, counts, every, ex.securities);
            const size_t begin = flat.size();
            flat.insert(flat.end(), cal.begin(), cal.end());
            v->calendars_[exchange] = {begin, flat.size()};
        }
        v->calendarDays_ = ownedColumn(std::move(flat));
    }
    v->indexDates();

    // Series values up to the day, of the kept securities (and of ids the store doesn't list).
    for (const auto& name : seriesNames_) {
        // Not checked against end(): a name in seriesNames_ must have its entry in series_. The
        // view keeps to this by adding both together below.
        const SeriesData& sd = series_.find(name)->second;
        const auto* ids = static_cast<const int64_t*>(sd.id.data);
        const auto* dates = static_cast<const DayNumber*>(sd.date.data);
        const auto* values = static_cast<const int64_t*>(sd.value.data);
        std::vector<int64_t> keptIds, keptValues;
        std::vector<DayNumber> keptDates;
        for (size_t k = 0; k < sd.id.count; ++k) {
            if (dates[k] > day || dropped.count(ids[k])) continue;
            keptIds.push_back(ids[k]);
            keptDates.push_back(dates[k]);
            keptValues.push_back(values[k]);
        }
        // A series with no points left is not listed at all. Its name and a count of zero would
        // otherwise go into the view's fingerprint.
        if (keptIds.empty()) continue;
        SeriesData out;
        // Securities without points keep the empty range {0, 0}. The loop takes one run of equal
        // ids at a time: ids 7, 7, 9 give {0, 2} for 7 and {2, 3} for 9. The points of one id must
        // therefore lie together, as a later run would replace the earlier range.
        out.ranges.assign(v->securities_.size(), {0, 0});
        for (size_t i = 0; i < keptIds.size();) {
            size_t j = i;
            while (j < keptIds.size() && keptIds[j] == keptIds[i]) ++j;
            auto it = v->byId_.find(keptIds[i]);
            if (it != v->byId_.end()) out.ranges[it->second] = {i, j};
            i = j;
        }
        out.id = ownedColumn(std::move(keptIds));
        out.date = ownedColumn(std::move(keptDates));
        out.value = ownedColumn(std::move(keptValues));
        v->seriesNames_.push_back(name);
        v->series_.emplace(name, std::move(out));
    }

    for (const auto& m : members_) {
        if (m.from > day || dropped.count(m.id)) continue;
        Membership c = m;
        // An end after the day was still to come, so the membership is open in the view. An end on
        // the day itself stays.
        if (c.to && *c.to > day) c.to.reset();
        v->members_.push_back(std::move(c));
    }
    for (const auto& r : rates_)
        if (r.date <= day) v->rates_.push_back(r);
    v->sessions_ = sessions_;

    // The versions the view itself extends: those that ended before the day.
    if (lineage_) {
        try {
            Json kept = Json::array();
            auto o = core::JsonIn(*lineage_).object();
            for (const auto& e : o.at("extends").array()) {
                auto entry = core::LineageEntry::fromJson(e);
                // Strictly before: a version that ended on the day itself is what the view stands
                // for, not one it extends.
                if (dayNumber(entry.through) < day) kept.push_back(entry.toJson());
            }
            if (!kept.empty()) {
                Json l = Json::object();
                l["extends"] = std::move(kept);
                // Set only after the whole list was read, so a faulty entry leaves the view
                // without lineage rather than with part of it.
                v->lineage_ = std::move(l);
            }
        } catch (const std::exception&) {
            // an unreadable lineage is no lineage
        }
    }
    v->fingerprint_ = v->computedFingerprint();
    return v;
}

// Hashes the contents in a fixed order, with a count ahead of each list. Calendars, folder and
// lineage don't go in, so a change to those alone leaves the result as it was.
std::string Store::computedFingerprint() const {
    core::Sha256 h;
    canonical::head(h, barMinutes_, securities_.size());
    for (size_t i = 0; i < securities_.size(); ++i) {
        canonical::facts(h, securities_[i].id.rawValue, securities_[i]);
        BarColumns b = bars(i);
        canonical::bars(h, b.date, b.minute, b.open, b.high, b.low, b.close, b.volume);
    }
    h.i64(static_cast<int64_t>(seriesNames_.size()));
    // Sorted in a copy, so the order in which the series are listed has no effect on the hash.
    std::vector<std::string> names = seriesNames_;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const SeriesData& sd = series_.find(name)->second;
        const auto* ids = static_cast<const int64_t*>(sd.id.data);
        const auto* dates = static_cast<const DayNumber*>(sd.date.data);
        const auto* values = static_cast<const int64_t*>(sd.value.data);
        h.text(name);
        h.i64(static_cast<int64_t>(sd.id.count));
        for (size_t k = 0; k < sd.id.count; ++k) canonical::seriesPoint(h, ids[k], dates[k], values[k]);
    }
    h.i64(static_cast<int64_t>(members_.size()));
    for (const auto& m : members_) canonical::member(h, m);
    h.i64(static_cast<int64_t>(rates_.size()));
    for (const auto& r : rates_) canonical::rate(h, r);
    h.i64(static_cast<int64_t>(sessions_.size()));
    for (const auto& s : sessions_) canonical::session(h, s);
    return h.hex();
}

// Looks the fingerprint up in the lineage, rebuilds the data through that version's last day and
// accepts the view only if its newly computed fingerprint is the one asked for. The store must be
// held by a shared_ptr, since its own fingerprint gives back the store itself.
std::shared_ptr<const Store> Store::asOf(std::string_view fingerprint) const {
    if (fingerprint == fingerprint_) return shared_from_this();
    std::optional<core::LineageEntry> version;
    if (lineage_) {
        try {
            auto o = core::JsonIn(*lineage_).object();
            for (const auto& e : o.at("extends").array()) {
                auto entry = core::LineageEntry::fromJson(e);
                if (entry.fingerprint == fingerprint) version = entry;
            }
        } catch (const std::exception&) {
            // Drops a match found before the faulty entry too, so an unreadable lineage counts as
            // none, as it does in through().
            version.reset();
        }
    }
    if (!version)
        throw DataError("NO_DATA", "The data is not a later version of the data with fingerprint " +
                                       std::string(fingerprint) +
                                       ": that version is not among the versions it extends.");
    auto view = through(dayNumber(version->through));
    // A value changed since then within the kept days gives another hash, and the view is refused
    // here.
    if (view->fingerprint() != fingerprint)
        throw DataError("STORE_ERROR", "The data as it stood through " + version->through.iso() +
                                           " is no longer the same as the version with fingerprint " +
                                           std::string(fingerprint) + ", so it can’t be given back.");
    return view;
}

}  // namespace qm::engine::data
