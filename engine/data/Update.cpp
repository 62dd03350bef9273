// "data.update" (declared in DataService.h): an updated copy of a store, compared with the old one.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/data/DataService.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/TextScan.h"

namespace qm::engine::data {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The report's summary of one data set. `first` and `last` stay empty when no security has a bar;
// updateData takes the old side's `last` as the day that divides history from new data.
struct Side {
    std::string fingerprint;
    std::optional<DayNumber> first, last;
    int64_t securities = 0;
};

// Takes the front and back of a security's dates as its earliest and latest day, so the dates must
// be ascending. Securities without bars add to the count but not to the dates.
Side sideOf(const MarketData& d, const std::string& fingerprint) {
    Side s;
    s.fingerprint = fingerprint;
    s.securities = static_cast<int64_t>(d.securities.size());
    for (const auto& sec : d.securities) {
        if (sec.date.empty()) continue;
        if (!s.first || sec.date.front() < *s.first) s.first = sec.date.front();
        if (!s.last || sec.date.back() > *s.last) s.last = sec.date.back();
    }
    return s;
}

Json sideJson(const Side& s) {
    Json j = Json::object();
    j["fingerprint"] = s.fingerprint;
    if (s.first) j["first_date"] = dayOf(*s.first).iso();
    if (s.last) j["last_date"] = dayOf(*s.last).iso();
    j["n_securities"] = s.securities;
    return j;
}

// One entry of the report's history list: something up to the old last day that the new data tells
// differently. `from` is its first day, and the earliest of these becomes history_changed_from. A
// single entry is enough to leave the new store without lineage. `ratio` is set for
// PRICES_ADJUSTED alone.
struct Change {
    std::string code;
    int64_t id = 0;
    std::string ticker;
    DayNumber from = 0;
    int64_t count = 0;
    std::optional<double> ratio;
    std::string message;
};

// A security as the update's sentences name it, as the quality findings do: by its latest ticker,
// else by its name; one with neither is "a security with no ticker on record", never the id the
// data's files give it.
const std::string& tickerOf(const SecurityData& s) {
    // Static, because the method returns a reference: a local string would be gone before the
    // caller reads it.
    static const std::string none;
    return s.tickers.empty() ? none : s.tickers.back().ticker;
}

bool named(const SecurityData& s) { return !tickerOf(s).empty() || !s.name.empty(); }

std::string label(const SecurityData& s) {
    if (!tickerOf(s).empty()) return tickerOf(s);
    return named(s) ? s.name : "A security with no ticker on record";
}

// "TICKER's prices", or "The prices of a security with no ticker on record".
std::string whose(const SecurityData& s, const std::string& noun) {
    return named(s) ? label(s) + "’s " + noun : "The " + noun + " of a security with no ticker on record";
}

// Compares one security's history up to `through`.
void compareHistory(const SecurityData& o, const SecurityData& n, DayNumber through, std::vector<Change>& changes) {
    // Rows are matched by day and minute (0 for data without minutes), not by position, so one
    // inserted bar counts as one addition instead of shifting those after it. If a key occurs
    // twice, the later row stands for it.
    std::map<std::pair<DayNumber, int>, size_t> oldRows, newRows;
    // Stops at the first date past `through`, which relies on ascending dates.
    for (size_t i = 0; i < o.date.size() && o.date[i] <= through; ++i) oldRows[{o.date[i], o.minute.empty() ? 0 : o.minute[i]}] = i;
    for (size_t i = 0; i < n.date.size() && n.date[i] <= through; ++i) newRows[{n.date[i], n.minute.empty() ? 0 : n.minute[i]}] = i;
    int64_t changed = 0, removed = 0, added = 0;
    std::optional<DayNumber> firstChanged, firstRemoved, firstAdded;
    std::optional<double> ratio;
    bool constantRatio = true;
    // The map is walked in key order, so the first changed or removed row met is also the earliest
    // and gives the change its `from`.
    for (const auto& [key, i] : oldRows) {
        auto it = newRows.find(key);
        if (it == newRows.end()) {
            ++removed;
            if (!firstRemoved) firstRemoved = key.first;
            continue;
        }
        size_t j = it->second;
        if (o.open[i] != n.open[j] || o.high[i] != n.high[j] || o.low[i] != n.low[j] || o.close[i] != n.close[j] ||
            o.volume[i] != n.volume[j]) {
            ++changed;
            if (!firstChanged) firstChanged = key.first;
            // A zero old close gives no ratio. Such a bar still counts as changed but has no say
            // in whether the ratio is constant.
            if (o.close[i] != 0) {
                // The first ratio found is the measure for the rest, within 1e-4. Closes going
                // from 100 to 50 and from 102 to 51 both give 0.5; if the second went to 52 it
                // would give about 0.5098, some 2% off, and the bars would count as plainly
                // changed.
                double r = double(n.close[j]) / double(o.close[i]);
                if (!ratio) ratio = r;
                else if (std::abs(r / *ratio - 1) > 1e-4) constantRatio = false;
            }
        }
    }
    for (const auto& [key, j] : newRows)
        if (!oldRows.count(key)) {
            ++added;
            if (!firstAdded) firstAdded = key.first;
        }
    const std::string name = label(n);
    const std::string& ticker = tickerOf(n);
    if (changed) {
        Change c{"BARS_CHANGED", n.id, ticker, *firstChanged, changed, std::nullopt, ""};
        // Two changed bars are needed, since a single ratio agrees with itself. The last test
        // keeps out a ratio of 1: when volumes or opens differ but closes don't, the change stays
        // BARS_CHANGED.
        if (changed > 1 && ratio && constantRatio && std::abs(*ratio - 1) > 1e-9) {
            c.code = "PRICES_ADJUSTED";
            c.ratio = *ratio;
            c.message = whose(n, "prices") + " up to " + dayOf(through).iso() + " were adjusted by a ratio, from " +
                        dayOf(*firstChanged).iso() + " on (" + grouped(changed) + " bars).";
        } else {
            c.message = name + " has " + grouped(changed) + " changed " + (changed == 1 ? "bar" : "bars") + " from " +
                        dayOf(*firstChanged).iso() + ".";
        }
        changes.push_back(c);
    }
    if (removed)
        changes.push_back({"BARS_REMOVED", n.id, ticker, *firstRemoved, removed, std::nullopt,
                           name + " lost " + grouped(removed) + (removed == 1 ? " bar" : " bars") + " from " +
                               dayOf(*firstRemoved).iso() + "."});
    if (added)
        changes.push_back({"BARS_ADDED", n.id, ticker, *firstAdded, added, std::nullopt,
                           name + " has " + grouped(added) + " new " + (added == 1 ? "bar" : "bars") + " inside the old history, from " +
                               dayOf(*firstAdded).iso() + "."});
    // Actions up to `through`.
    auto upTo = [&](const std::vector<Action>& list) {
        std::vector<Action> out;
        for (const auto& a : list)
            if (a.date <= through) out.push_back(a);
        return out;
    };
    auto oa = upTo(o.actions), na = upTo(n.actions);
    if (oa != na) {
        // The actions only one side holds; one of each on the same day and of the same kind is one
        // action the update changed.
        std::vector<Action> gone = oa;
        std::vector<Action> fresh;
        for (const auto& a : na) {
            // Erasing one match at a time keeps the count right for repeated actions: two equal
            // ones in the old data and one in the new leave one in `gone`.
            auto it = std::find(gone.begin(), gone.end(), a);
            if (it != gone.end()) gone.erase(it);
            else fresh.push_back(a);
        }
        enum class Was { added, removed, changed };
        struct Difference {
            DayNumber date;
            ActionKind kind;
            Was was;
        };
        std::vector<Difference> differences;
        for (const auto& a : fresh) {
            // Pairing by day and kind makes a dividend whose other fields differ one change, not
            // one added and one removed. Taking the partner out of `gone` keeps it from being
            // paired twice.
            auto same = std::find_if(gone.begin(), gone.end(), [&](const Action& g) { return g.date == a.date && g.kind == a.kind; });
            if (same != gone.end()) {
                gone.erase(same);
                differences.push_back({a.date, a.kind, Was::changed});
            } else {
                differences.push_back({a.date, a.kind, Was::added});
            }
        }
        for (const auto& g : gone) differences.push_back({g.date, g.kind, Was::removed});
        // The front entry gives the message its wording and the change its `from`, so the earliest
        // day must come first. Within a day the stable sort leaves removals last.
        std::stable_sort(differences.begin(), differences.end(),
                         [](const Difference& a, const Difference& b) { return a.date < b.date; });
        if (differences.empty()) return;  // the same actions, listed in another order
        const Difference& first = differences.front();
        std::string word(actionWord(first.kind));
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::string on = word + " on " + dayOf(first.date).iso();
        std::string message = first.was == Was::added     ? name + " has a new " + on
                              : first.was == Was::removed ? name + " no longer has its " + on
                                                          : name + " has a different " + on;
        // The message describes the first difference and counts the others: with three, it ends in
        // "and 2 more of its corporate actions changed", while the entry's count is 3.
        const auto more = static_cast<int64_t>(differences.size()) - 1;
        if (more > 0) message += ", and " + grouped(more) + " more of its corporate actions changed";
        changes.push_back({"ACTIONS_CHANGED", n.id, ticker, first.date, static_cast<int64_t>(differences.size()),
                           std::nullopt, message + "."});
    }
}

// A security of a file the user gave, in a sentence about that file: by its ticker or its name,
// else by the id its rows carry, the one thing that finds them.
std::string inFile(const SecurityData& s) { return named(s) ? label(s) : "Security " + std::to_string(s.id); }

// Lays the newest rows of `partial` over `old`. Rows for days already held must be the same.
MarketData layOver(const MarketData& old, MarketData& partial, int64_t& repeated, std::vector<core::ImportIssue>& conflicts) {
    // Works on a copy, as updateData still needs `old` unchanged to compare the result with.
    MarketData out = old;
    std::map<int64_t, size_t> index;
    for (size_t k = 0; k < out.securities.size(); ++k) index[out.securities[k].id] = k;
    for (auto& fresh : partial.securities) {
        auto it = index.find(fresh.id);
        if (it == index.end()) {
            out.securities.push_back(std::move(fresh));
            continue;
        }
        SecurityData& s = out.securities[it->second];
        std::map<DayNumber, size_t> held;
        // Held bars are found by day alone, which is why updateData refuses a partial update of
        // intraday data: several bars of one day would fall on one key.
        for (size_t i = 0; i < s.date.size(); ++i) held[s.date[i]] = i;
        for (size_t j = 0; j < fresh.date.size(); ++j) {
            auto h = held.find(fresh.date[j]);
            if (h != held.end()) {
                size_t i = h->second;
                if (s.open[i] != fresh.open[j] || s.high[i] != fresh.high[j] || s.low[i] != fresh.low[j] ||
                    s.close[i] != fresh.close[j] || s.volume[i] != fresh.volume[j]) {
                    // Conflicts are collected, not thrown, so that the error's report can list
                    // them together. The caller gives up the merged data if there are any.
                    conflicts.push_back({"bars.csv", 0, core::Severity::error, "HISTORY_CHANGED",
                                         inFile(s) + "’s bar on " + dayOf(fresh.date[j]).iso() +
                                             " differs from the data’s; a file of the newest days can’t change history."});
                } else {
                    ++repeated;
                }
                continue;
            }
            // This day isn't held, yet lies before the last one that is. With Monday, Tuesday and
            // Thursday held, a bar for Wednesday is refused, while one for Friday goes on to
            // addBar.
            if (!s.date.empty() && fresh.date[j] < s.date.back()) {
                conflicts.push_back({"bars.csv", 0, core::Severity::error, "HISTORY_CHANGED",
                                     inFile(s) + " gets a bar on " + dayOf(fresh.date[j]).iso() +
                                         ", inside the history the data holds; a file of the newest days can’t change history."});
                continue;
            }
            s.addBar(fresh.date[j], fresh.open[j], fresh.high[j], fresh.low[j], fresh.close[j], fresh.volume[j]);
        }
        // Actions are added whatever their day, without a conflict. One dated in the old history
        // shows up later, when compareHistory finds the two lists different.
        for (const auto& a : fresh.actions)
            if (std::find(s.actions.begin(), s.actions.end(), a) == s.actions.end()) s.actions.push_back(a);
        for (const auto& t : fresh.tickers) {
            bool known = false;
            for (auto& mine : s.tickers)
                if (mine.ticker == t.ticker && mine.from == t.from) {
                    // The same ticker from the same day is the same entry, so the newer file's end
                    // day replaces the held one, also when it is empty.
                    mine.to = t.to;
                    known = true;
                }
            if (!known) s.tickers.push_back(t);
        }
        if (fresh.delisting) s.delisting = fresh.delisting;
    }
    for (auto& [name, points] : partial.series) {
        auto& mine = out.series[name];
        std::set<std::pair<int64_t, DayNumber>> have;
        for (const auto& p : mine) have.insert({p.id, p.date});
        // A point whose id and day are held is skipped: the held value stays even if the file
        // gives another.
        for (const auto& p : points)
            if (!have.count({p.id, p.date})) mine.push_back(p);
    }
    for (const auto& m : partial.members)
        if (std::find(out.members.begin(), out.members.end(), m) == out.members.end()) out.members.push_back(m);
    for (const auto& r : partial.rates)
        if (std::find(out.rates.begin(), out.rates.end(), r) == out.rates.end()) out.rates.push_back(r);
    out.finish();
    return out;
}

}  // namespace

// Builds the whole updated data set in memory, compares it with the old store and then writes it
// to `outPath`. Writing comes last, so a bad request, a failed import or a conflict ends the
// method before writeStore runs. With `partial` the source is laid over the old data; otherwise it
// replaces it. The returned report is also handed to writeStore.
Json updateData(const std::string& src, const std::string& storePath, const std::string& outPath, bool partial,
                const ReadControl& control) {
    auto oldStore = Store::open(storePath);
    if (partial && oldStore->barMinutes() > 0)
        throw DataError("BAD_REQUEST", "Intraday data updates from a whole new export, not from a file of the newest days.");
    ImportRead read = readImportFolder(src, false, control);
    if (read.failed)
        throw DataError("IMPORT_ERROR", "The new data can’t be read: " + (read.report.errors().empty() ? std::string() : read.report.errors().front().message),
                        read.report.toJson());
    MarketData old = oldStore->toMarketData();
    int64_t repeated = 0;
    MarketData fresh;
    if (partial) {
        std::vector<core::ImportIssue> conflicts;
        fresh = layOver(old, read.data, repeated, conflicts);
        if (!conflicts.empty()) {
            auto report = read.report;
            report.issues.insert(report.issues.end(), conflicts.begin(), conflicts.end());
            throw DataError("IMPORT_ERROR", conflicts.front().message, report.toJson());
        }
    } else {
        fresh = std::move(read.data);
    }
    fresh.finish();
    const std::string newFingerprint = fingerprintOf(fresh);
    const Side oldSide = sideOf(old, oldStore->fingerprint());
    const Side newSide = sideOf(fresh, newFingerprint);
    // Bars up to and including this day are history to compare; later ones are news. Without old
    // bars it is the smallest 32-bit value, so that the new data's bars count as added.
    const DayNumber through = oldSide.last.value_or(INT32_MIN);

    // What comes after the old data.
    std::set<DayNumber> newDays;
    int64_t bars = 0, listings = 0, splits = 0, dividends = 0, others = 0, delistings = 0, seriesValues = 0;
    std::map<int64_t, const SecurityData*> oldById;
    for (const auto& s : old.securities) oldById[s.id] = &s;
    std::vector<Change> changes;
    for (const auto& s : fresh.securities) {
        // Days are counted once across securities, bars one by one: two securities with bars on
        // the same three new days give 3 days and 6 bars.
        for (DayNumber d : s.date)
            if (d > through) {
                newDays.insert(d);
                ++bars;
            }
        auto o = oldById.find(s.id);
        const SecurityData* before = o == oldById.end() ? nullptr : o->second;
        if (!before) ++listings;
        for (const auto& a : s.actions) {
            bool known = before && std::find(before->actions.begin(), before->actions.end(), a) != before->actions.end();
            // For a security held before, actions up to `through` are compareHistory's to report,
            // so they aren't counted as news too.
            if (known || a.date <= through) continue;
            if (a.kind == ActionKind::split) ++splits;
            else if (a.kind == ActionKind::dividend) ++dividends;
            else if (a.kind != ActionKind::roll) ++others;
        }
        // Counts a delisting the old data didn't have; a changed delisting day isn't counted.
        if (s.delisting && !(before && before->delisting)) ++delistings;
        if (before) {
            compareHistory(*before, s, through, changes);
        } else {
            // A security new to the data with bars on days the old data covered: a run over those
            // days could have traded it, so the history changed.
            int64_t inside = 0;
            for (DayNumber d : s.date)
                if (d <= through) ++inside;
            if (inside)
                changes.push_back({"SECURITY_ADDED", s.id, tickerOf(s), s.date.front(), inside, std::nullopt,
                                   label(s) + " is new, with " + grouped(inside) + (inside == 1 ? " bar" : " bars") +
                                       " inside the old history, from " + dayOf(s.date.front()).iso() + "."});
        }
    }
    for (const auto& o : old.securities) {
        bool kept = false;
        for (const auto& s : fresh.securities)
            if (s.id == o.id) kept = true;
        // A security that had no bars can vanish without an entry: it has no first day to report.
        if (!kept && !o.date.empty())
            changes.push_back({"SECURITY_REMOVED", o.id, tickerOf(o), o.date.front(), static_cast<int64_t>(o.date.size()), std::nullopt,
                               label(o) + " is not in the new data."});
    }
    // Points are told apart by id and day, whatever the day, so values filled in for old days
    // count too. A different value for a held point isn't counted, and nothing here adds to
    // `changes`.
    for (const auto& [name, points] : fresh.series) {
        auto it = old.series.find(name);
        std::set<std::pair<int64_t, DayNumber>> have;
        if (it != old.series.end())
            for (const auto& p : it->second) have.insert({p.id, p.date});
        for (const auto& p : points)
            if (!have.count({p.id, p.date})) ++seriesValues;
    }
    bool oldHoldsLater = false;
    for (const auto& s : old.securities) {
        // Facts dated after the old last bar, such as a delisting known ahead or a ticker that
        // starts later. They set a flag in the report and are not history changes.
        if (s.delisting && s.delisting->date > through) oldHoldsLater = true;
        for (const auto& t : s.tickers)
            if (t.from > through || (t.to && *t.to > through)) oldHoldsLater = true;
    }
    // Ties on the day are broken by id and then by code, so the order of the report doesn't hang
    // on the order in which changes were found.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return std::tie(a.from, a.id, a.code) < std::tie(b.from, b.id, b.code);
    });
    std::optional<DayNumber> changedFrom;
    for (const auto& c : changes) changedFrom = changedFrom ? std::min(*changedFrom, c.from) : c.from;

    Json added = Json::object();
    added["days"] = static_cast<int64_t>(newDays.size());
    if (!newDays.empty()) {
        added["first_day"] = dayOf(*newDays.begin()).iso();
        added["last_day"] = dayOf(*newDays.rbegin()).iso();
    }
    added["bars"] = bars;
    added["listings"] = listings;
    added["splits"] = splits;
    added["dividends"] = dividends;
    added["other_actions"] = others;
    added["delistings"] = delistings;
    added["series_values"] = seriesValues;
    Json history = Json::array();
    for (const auto& c : changes) {
        Json j = Json::object();
        j["code"] = c.code;
        j["id"] = c.id;
        if (!c.ticker.empty()) j["ticker"] = c.ticker;
        j["from"] = dayOf(c.from).iso();
        j["count"] = c.count;
        // JSON has no number for an infinite or undefined ratio, so such a one is left out.
        if (c.ratio && std::isfinite(*c.ratio)) j["ratio"] = *c.ratio;
        j["message"] = c.message;
        history.push_back(std::move(j));
    }
    Json diff = Json::object();
    diff["old"] = sideJson(oldSide);
    diff["new"] = sideJson(newSide);
    if (oldSide.last) diff["through"] = dayOf(*oldSide.last).iso();
    diff["added"] = std::move(added);
    diff["history"] = std::move(history);
    if (changedFrom) diff["history_changed_from"] = dayOf(*changedFrom).iso();
    diff["old_holds_later_dates"] = oldHoldsLater;

    // The new store extends the old one (and what the old one extended) when the new data through
    // the old last day is exactly the old data, so that a run made on the old data reproduces on a
    // view of the new (Store::asOf). Facts that changed without a history change (a renamed
    // security, a series value, a delisting the old data knew ahead of time) leave no lineage.
    Json lineage = Json::array();
    // A store without lineage, or with one of another shape, adds nothing and raises no error.
    auto keepOldLineage = [&] {
        if (const auto& l = oldStore->lineage(); l && l->is_object() && l->contains("extends") && (*l)["extends"].is_array())
            for (const auto& e : (*l)["extends"]) lineage.push_back(e);
    };
    if (!changedFrom) {
        // With equal fingerprints the new store inherits the old lineage and doesn't name the old
        // store as extended. Otherwise the new data cut at the old last day must give the old
        // fingerprint, and then the old store is added with that day. If B extends A, updating B
        // with newer days gives a list of A and then B.
        if (newFingerprint == oldStore->fingerprint()) {
            keepOldLineage();
        } else if (oldSide.last && fingerprintThrough(fresh, *oldSide.last) == oldStore->fingerprint()) {
            keepOldLineage();
            Json e = Json::object();
            e["fingerprint"] = oldStore->fingerprint();
            e["through"] = dayOf(*oldSide.last).iso();
            lineage.push_back(std::move(e));
        }
    }
    Json report = Json::object();
    report["report"] = read.report.toJson();
    report["fingerprint"] = newFingerprint;
    report["diff"] = std::move(diff);
    report["lineage"] = lineage;
    if (partial) {
        Json p = Json::object();
        p["repeated"] = repeated;
        report["partial"] = std::move(p);
    }
    StoreExtras extras;
    Json lineageFile = Json::object();
    // The same `extends` shape that keepOldLineage reads from a store at the next update.
    lineageFile["extends"] = lineage;
    extras.lineage = std::move(lineageFile);
    extras.update = report;
    writeStore(fresh, outPath, extras, control.cancelled);
    return report;
}

}  // namespace qm::engine::data
