/*
 * Turns the text of a store's metadata into a StoreMeta, by two routes that must give the same
 * result. `readStoreMetaText` goes over the raw text once with a small parser that accepts only a
 * plain subset of JSON and builds no document; at the first thing outside that subset it answers
 * nothing. `readStoreMeta` then serves as the complete reader, working from a parsed document and
 * reporting bad fields where they stand. The plain route keeps its place in one PlainText passed
 * down by reference, while a Seen for each object records which keys have come. A field added,
 * made optional or given another default has to change in both routes, or the same store would
 * read differently depending on how its text is written.
 */
#include "engine/data/StoreMeta.h"

#include <charconv>
#include <cstdint>

#include "core/io/Utf8.h"
#include "core/values/Values.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::data {

using core::Json;
using core::JsonIn;

namespace {

DayNumber dayField(const core::JsonObjectIn& o, std::string_view key) { return dayNumber(o.required<Day>(key)); }

// An absent key gives nothing rather than an error; this is how a ticker span or a membership
// without an end is read.
std::optional<DayNumber> optionalDay(const core::JsonObjectIn& o, std::string_view key) {
    auto d = o.optional<Day>(key);
    if (!d) return std::nullopt;
    return dayNumber(*d);
}

// Minutes of the day of "HH:MM" (the text checked for its shape as meta.json has always been
// read), or nothing when it is not of that shape.
std::optional<int> minutesOf(std::string_view t) {
    // Only the length and the colon decide whether there is a value. "09:30" gives 0 * 600 + 9 *
    // 60 + 3 * 10 + 0 = 570.
    if (t.size() != 5 || t[2] != ':') return std::nullopt;
    return (t[0] - '0') * 600 + (t[1] - '0') * 60 + (t[3] - '0') * 10 + (t[4] - '0');
}

int minuteField(const core::JsonObjectIn& o, std::string_view key) {
    std::string t = o.required<std::string>(key);
    auto m = minutesOf(t);
    // Reported at the field itself, so the error points to the key and quotes the text found. The
    // next line dereferences `m`, so this call has to leave the function.
    if (!m) o.at(key).corrupted("`" + t + "` is not a time HH:MM");
    return *m;
}

// The kind decides which other fields are read: those of another kind are ignored, not refused,
// and `plainAction` has to copy that behaviour.
Action readAction(const JsonIn& in) {
    auto o = in.object();
    Action a;
    a.date = dayField(o, "date");
    std::string kind = o.required<std::string>("kind");
    auto k = actionFromWord(kind);
    if (!k) o.at("kind").corrupted("unknown action `" + kind + "`");
    a.kind = *k;
    switch (a.kind) {
        case ActionKind::split:
            a.num = o.required<int64_t>("num");
            a.den = o.required<int64_t>("den");
            break;
        case ActionKind::dividend:
            a.amount = o.required<int64_t>("amount");
            break;
        case ActionKind::spinoff:
            break;
        case ActionKind::merger:
            // The one optional field among the kinds: a merger may come without cash, while a
            // split without `den` is an error.
            a.cash = o.optional<int64_t>("cash");
            break;
        case ActionKind::roll:
            a.contract = o.required<std::string>("contract");
            a.price = o.required<int64_t>("price");
            // The key in the file is "c" though the field is `from`; `plainAction` maps the same
            // key to the same field.
            a.from = o.required<int64_t>("c");
            break;
    }
    return a;
}

// ---- The plain form, read from the text ----------------------------------------------------
//
// Every reader below answers false as soon as the text leaves the plain form (a string with an
// escape, a number with a fraction or exponent, a null, a key twice, a value of another type, a
// field the records require missing) or breaks JSON's rules, and the document reader takes over.
// Keys the store's reader doesn't know are skipped as that reader ignores them.
class PlainText {
public:
    // Only a view is kept, so the text must outlive this reader and every string_view it hands
    // out.
    explicit PlainText(std::string_view text) : t_(text) {}

    // Trailing whitespace is allowed; anything else after the outermost value means the text is
    // not one JSON document.
    bool atEnd() {
        space();
        return at_ == t_.size();
    }

    // Gives a view into the text without copying, which is possible only because escapes are
    // refused: the bytes between the quotes are then the value itself. After a failure the
    // position may already have moved, so a caller has to give up rather than try another reading.
    bool string(std::string_view& out) {
        if (!consume('"')) return false;
        const size_t from = at_;
        bool ascii = true;
        for (; at_ < t_.size(); ++at_) {
            const auto c = static_cast<unsigned char>(t_[at_]);
            if (c == '"') break;
            // A backslash would need decoding, and JSON forbids raw control characters in a
            // string. Both end the plain form.
            if (c == '\\' || c < 0x20) return false;
            if (c >= 0x80) ascii = false;
        }
        // The text ended before a closing quote.
        if (at_ == t_.size()) return false;
        out = t_.substr(from, at_ - from);
        ++at_;
        // Pure ASCII is valid UTF-8 already, so the full check runs only when a byte of 0x80 or
        // above was met.
        return ascii || core::isValidUtf8(out);
    }
    // Copies the characters, for values that are kept after the text is gone.
    bool string(std::string& out) {
        std::string_view v;
        if (!string(v)) return false;
        out.assign(v);
        return true;
    }

    // Moves the position only on success, and past the number alone: in "12x" it reads 12, and the
    // `x` then fails where the caller expects a comma or a closing bracket.
    bool integer(int64_t& out) {
        space();
        const size_t from = at_;
        size_t i = at_;
        if (i < t_.size() && t_[i] == '-') ++i;
        const size_t digits = i;
        while (i < t_.size() && t_[i] >= '0' && t_[i] <= '9') ++i;
        // Needs at least one digit and refuses leading zeros, as JSON does: "0" and "-0" pass, "-"
        // and "007" don't.
        if (i == digits || (t_[digits] == '0' && i > digits + 1)) return false;
        // Without this, "12.5" would be taken as 12 with ".5" left over. Refusing it here hands
        // the number to the document reader.
        if (i < t_.size() && (t_[i] == '.' || t_[i] == 'e' || t_[i] == 'E')) return false;
        const auto r = std::from_chars(t_.data() + from, t_.data() + i, out);
        // from_chars reports a value too large for int64_t as an error, so such a number leaves
        // the plain form and is not wrapped.
        if (r.ec != std::errc() || r.ptr != t_.data() + i) return false;
        at_ = i;
        return true;
    }
    // For fields of other integer types. The inner call has an int64_t, for which the overload
    // above is the better match, so this doesn't call itself.
    template <class Int>
    bool integer(Int& out) {
        int64_t v = 0;
        if (!integer(v)) return false;
        out = static_cast<Int>(v);
        return true;
    }

    bool boolean(bool& out) {
        space();
        // substr shortens itself near the end of the text, so a cut-off "tru" simply compares
        // unequal.
        if (t_.substr(at_, 4) == "true") {
            at_ += 4;
            out = true;
            return true;
        }
        if (t_.substr(at_, 5) == "false") {
            at_ += 5;
            out = false;
            return true;
        }
        return false;
    }

    // A string that is not an ISO date fails like any other departure from the plain form, leaving
    // the error message to the document reader.
    bool day(DayNumber& out) {
        std::string_view text;
        if (!string(text)) return false;
        const auto d = Day::fromIso(text);
        if (!d) return false;
        out = dayNumber(*d);
        return true;
    }
    // Sets `out` only on success; a key that never comes leaves it empty, which means open-ended
    // for a span's "to".
    bool day(std::optional<DayNumber>& out) {
        DayNumber d = 0;
        if (!day(d)) return false;
        out = d;
        return true;
    }

    // An object, each member handed to `member(key)`, which reads its value (or skips it) and
    // answers whether that went well.
    template <class Member>
    bool object(Member&& member) {
        if (!consume('{')) return false;
        // The empty object is handled first because the loop demands a key on each pass. That also
        // makes it refuse a trailing comma: in {"a":1,} a quote must follow the comma, and `}` is
        // not one.
        if (consume('}')) return true;
        do {
            std::string_view key;
            if (!string(key) || !consume(':') || !member(key)) return false;
        } while (consume(','));
        return consume('}');
    }

    // An array, each element read by `element()`.
    template <class Element>
    bool array(Element&& element) {
        // Works as `object` does: an empty array never calls `element`, and after a comma another
        // element must follow, so [1,] fails.
        if (!consume('[')) return false;
        if (consume(']')) return true;
        do {
            if (!element()) return false;
        } while (consume(','));
        return consume(']');
    }

    // A value nobody reads, checked for its syntax.
    bool skip(int depth = 0) {
        // Bounds the recursion through `object` and `array`, so deeply nested text can't use up
        // the stack. The count starts at 0 for the skipped value itself.
        if (depth > 64) return false;
        space();
        if (at_ == t_.size()) return false;
        switch (t_[at_]) {
            case '"': {
                std::string_view s;
                return string(s);
            }
            case '{':
                return object([&](std::string_view) { return skip(depth + 1); });
            case '[':
                return array([&] { return skip(depth + 1); });
            case 't':
            case 'f': {
                bool b = false;
                return boolean(b);
            }
            // What remains must be an integer. A null or a fraction fails here even though nobody
            // wants the value, and the whole text then goes to the document reader.
            default: {
                int64_t n = 0;
                return integer(n);
            }
        }
    }

private:
    // Exactly the four characters JSON counts as whitespace; isspace would accept more and depend
    // on the locale.
    void space() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\t' || t_[at_] == '\r')) ++at_;
    }
    // Skips whitespace before the character, so the callers need not. When it answers false only
    // whitespace has been passed, which lets `object` and `array` test for one character and then
    // another.
    bool consume(char c) {
        space();
        if (at_ < t_.size() && t_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    std::string_view t_;
    size_t at_ = 0;
};

// Which of an object's known keys were read, so that a key given twice (which the document
// reader would see once) leaves the plain form.
class Seen {
public:
    bool first(int key) {
        // Keys are indexes into a key table and must stay below 32, the width of `bits_`; the
        // longest table here, that of a security, has 13.
        const uint32_t bit = uint32_t{1} << key;
        if (bits_ & bit) return false;
        bits_ |= bit;
        return true;
    }
    bool has(int key) const { return (bits_ >> key) & 1u; }

private:
    uint32_t bits_ = 0;
};

// Reads the value of `key` when it is one of `keys` (noting it seen) with `read(index)`, else
// skips it.
template <size_t N, class Read>
bool member(PlainText& in, Seen& seen, std::string_view key, const std::string_view (&keys)[N], Read&& read) {
    // `first` is asked before `read`, so a repeated key is refused before its value is touched.
    // Otherwise a second "tickers" would append its spans to those of the first.
    for (size_t i = 0; i < N; ++i)
        if (keys[i] == key) return seen.first(static_cast<int>(i)) && read(i);
    // Unknown keys are not noted, so they may come twice without ending the plain form.
    return in.skip();
}

bool plainAction(PlainText& in, Action& a) {
    // The order is binding: the cases of the switch and the numbers given to `seen.has` below are
    // positions in this table.
    static constexpr std::string_view keys[] = {"date", "kind", "num", "den", "amount", "cash", "contract", "price", "c"};
    Seen seen;
    std::string_view kind;
    // Held apart from the action, so that a merger gets a cash value only when the key was there;
    // 0 alone could not tell absent from zero.
    int64_t cash = 0;
    const bool read = in.object([&](std::string_view key) {
        return member(in, seen, key, keys, [&](size_t i) {
            switch (i) {
                case 0: return in.day(a.date);
                case 1: return in.string(kind);
                case 2: return in.integer(a.num);
                case 3: return in.integer(a.den);
                case 4: return in.integer(a.amount);
                case 5: return in.integer(cash);
                case 6: return in.string(a.contract);
                case 7: return in.integer(a.price);
                default: return in.integer(a.from);
            }
        });
    });
    // Date and kind are needed by every action. The other requirements wait until the kind is
    // known, since JSON members come in any order and "num" may precede "kind".
    if (!read || !seen.has(0) || !seen.has(1)) return false;
    const auto k = actionFromWord(kind);
    if (!k) return false;
    a.kind = *k;
    // Only the fields of its kind count, as the document reader reads them.
    Action kept;
    // Starting from a default Action drops stray fields: a dividend that also carries "num" keeps
    // its amount, while `num` stays at its default, just as `readAction` would leave it.
    kept.date = a.date;
    kept.kind = a.kind;
    switch (a.kind) {
        case ActionKind::split:
            if (!seen.has(2) || !seen.has(3)) return false;
            kept.num = a.num;
            kept.den = a.den;
            break;
        case ActionKind::dividend:
            if (!seen.has(4)) return false;
            kept.amount = a.amount;
            break;
        case ActionKind::spinoff:
            break;
        case ActionKind::merger:
            if (seen.has(5)) kept.cash = cash;
            break;
        case ActionKind::roll:
            if (!seen.has(6) || !seen.has(7) || !seen.has(8)) return false;
            kept.contract = std::move(a.contract);
            kept.price = a.price;
            kept.from = a.from;
            break;
    }
    a = std::move(kept);
    return true;
}

// Fills `s` as the keys come, so on failure it may be half filled; the caller drops it then.
// Optional keys that never come leave the defaults of SecurityInfo (tradable, a point value of
// 1'000'000, a tick of 0), which must stay equal to the defaults named in `readStoreMeta`.
bool plainSecurity(PlainText& in, SecurityInfo& s) {
    // As in `plainAction`, the positions here are the case numbers below and the numbers in the
    // list of required keys at the end.
    static constexpr std::string_view keys[] = {"id",       "name", "kind",        "exchange", "currency", "sector", "industry",
                                                "tradable", "point_value", "tick", "tickers", "delisted", "actions"};
    Seen seen;
    const bool read = in.object([&](std::string_view key) {
        return member(in, seen, key, keys, [&](size_t i) {
            switch (i) {
                case 0: return in.integer(s.id.rawValue);
                case 1: return in.string(s.name);
                case 2: {
                    std::string_view word;
                    if (!in.string(word)) return false;
                    const auto k = kindFromWord(word);
                    if (!k) return false;
                    s.kind = *k;
                    return true;
                }
                case 3: return in.string(s.exchange);
                case 4: return in.string(s.currency);
                case 5: return in.string(s.sector);
                case 6: return in.string(s.industry);
                case 7: return in.boolean(s.tradable);
                case 8: return in.integer(s.pointValue);
                case 9: return in.integer(s.tick);
                case 10:
                    return in.array([&] {
                        static constexpr std::string_view spanKeys[] = {"ticker", "from", "to"};
                        Seen spanSeen;
                        TickerSpan t;
                        const bool ok = in.object([&](std::string_view k) {
                            return member(in, spanSeen, k, spanKeys, [&](size_t j) {
                                return j == 0 ? in.string(t.ticker) : j == 1 ? in.day(t.from) : in.day(t.to);
                            });
                        });
                        // "to" may be missing, which leaves the span open; a ticker or a start may
                        // not.
                        if (!ok || !spanSeen.has(0) || !spanSeen.has(1)) return false;
                        s.tickers.push_back(std::move(t));
                        return true;
                    });
                case 11: {
                    static constexpr std::string_view delistedKeys[] = {"date", "reason"};
                    Seen delistedSeen;
                    Delisting d;
                    const bool ok = in.object([&](std::string_view k) {
                        return member(in, delistedSeen, k, delistedKeys,
                                      [&](size_t j) { return j == 0 ? in.day(d.date) : in.string(d.reason); });
                    });
                    // Only the date is required; a missing reason stays empty, as in the document
                    // reader.
                    if (!ok || !delistedSeen.has(0)) return false;
                    s.delisting = std::move(d);
                    return true;
                }
                default:
                    return in.array([&] {
                        Action a;
                        if (!plainAction(in, a)) return false;
                        s.actions.push_back(std::move(a));
                        return true;
                    });
            }
        });
    });
    // Required: id, name, kind, exchange, currency, tickers and actions.
    for (int k : {0, 1, 2, 3, 4, 10, 12})
        if (!seen.has(k)) return false;
    return read;
}

// An array of objects with the given keys, all of them required but those at or past
// `firstOptional`, each read by `read(record, index)` and added to `out`.
template <class Record, size_t N, class Read>
bool plainRecords(PlainText& in, std::vector<Record>& out, const std::string_view (&keys)[N], size_t firstOptional, Read&& read) {
    // Serves the flat lists. With the keys index, id, from, to and `firstOptional` 3, positions 0
    // to 2 are required and "to" may be absent; the three-key lists pass 3 and so require
    // everything. Optional keys must therefore come last in a table.
    return in.array([&] {
        Seen seen;
        // Value-initialised afresh for each element, so nothing carries over from the record
        // before when an optional key is absent.
        Record r{};
        const bool ok = in.object([&](std::string_view key) { return member(in, seen, key, keys, [&](size_t i) { return read(r, i); }); });
        if (!ok) return false;
        for (size_t i = 0; i < firstOptional; ++i)
            if (!seen.has(static_cast<int>(i))) return false;
        out.push_back(std::move(r));
        return true;
    });
}

}  // namespace

// The full reader, which also defines what the plain one must produce. Keys read with `value` have
// a default and those read with `required` must be present; the lists of required positions in the
// plain reader mirror this choice key by key.
StoreMeta readStoreMeta(const Json& meta) {
    StoreMeta m;
    auto mo = JsonIn(meta).object();
    // Absent means daily data, for which the store uses 0.
    m.barMinutes = static_cast<int>(mo.value<int64_t>("bar_minutes", 0));
    for (const auto& e : mo.at("securities").array()) {
        auto o = e.object();
        SecurityInfo info;
        info.id = core::SecurityID{o.required<int64_t>("id")};
        info.name = o.required<std::string>("name");
        std::string kind = o.required<std::string>("kind");
        auto k = kindFromWord(kind);
        if (!k) o.at("kind").corrupted("unknown kind `" + kind + "`");
        info.kind = *k;
        info.exchange = o.required<std::string>("exchange");
        info.currency = o.required<std::string>("currency");
        info.sector = o.value<std::string>("sector", "");
        info.industry = o.value<std::string>("industry", "");
        info.tradable = o.value<bool>("tradable", true);
        info.pointValue = o.value<int64_t>("point_value", 1'000'000);
        info.tick = o.value<int64_t>("tick", 0);
        for (const auto& t : o.at("tickers").array()) {
            auto to = t.object();
            info.tickers.push_back({to.required<std::string>("ticker"), dayField(to, "from"), optionalDay(to, "to")});
        }
        if (auto d = o.find("delisted")) {
            auto dob = d->object();
            info.delisting = Delisting{dayField(dob, "date"), dob.value<std::string>("reason", "")};
        }
        for (const auto& a : o.at("actions").array()) info.actions.push_back(readAction(a));
        // Kept in the order of the file: a security's position is the index by which its block of
        // bars is found, so sorting or dropping entries here would pair securities with the wrong
        // rows.
        m.securities.push_back(std::move(info));
    }
    for (const auto& e : mo.at("calendars").array()) {
        auto o = e.object();
        // The exchange's block among the calendar days, as begin and end positions. Should an
        // exchange be listed twice the later entry replaces the earlier one, in both readers.
        m.calendars[o.required<std::string>("exchange")] = {static_cast<size_t>(o.required<int64_t>("begin")),
                                                            static_cast<size_t>(o.required<int64_t>("end"))};
    }
    for (const auto& e : mo.at("series").array()) m.seriesNames.push_back(e.string());
    for (const auto& e : mo.at("members").array()) {
        auto o = e.object();
        m.members.push_back({o.required<std::string>("index"), o.required<int64_t>("id"), dayField(o, "from"), optionalDay(o, "to")});
    }
    for (const auto& e : mo.at("rates").array()) {
        auto o = e.object();
        m.rates.push_back({o.required<std::string>("currency"), dayField(o, "date"), o.required<int64_t>("ppm")});
    }
    for (const auto& e : mo.at("sessions").array()) {
        auto o = e.object();
        m.sessions.push_back({o.required<std::string>("exchange"), minuteField(o, "open"), minuteField(o, "close")});
    }
    return m;
}

// An empty result doesn't mean the metadata is bad, only that this route can't vouch for it; the
// caller then needs `readStoreMeta` for the answer or the precise error. Nothing read so far is
// handed out in that case.
std::optional<StoreMeta> readStoreMetaText(std::string_view text) {
    static constexpr std::string_view keys[] = {"bar_minutes", "securities", "calendars", "series", "members", "rates", "sessions"};
    StoreMeta m;
    PlainText in(text);
    Seen seen;
    const bool read = in.object([&](std::string_view key) {
        return member(in, seen, key, keys, [&](size_t i) {
            switch (i) {
                case 0: return in.integer(m.barMinutes);
                case 1:
                    return in.array([&] {
                        // A new record for each element, added only once it has been read whole
                        // with all its required keys.
                        SecurityInfo s;
                        if (!plainSecurity(in, s)) return false;
                        m.securities.push_back(std::move(s));
                        return true;
                    });
                case 2:
                    return in.array([&] {
                        static constexpr std::string_view calendarKeys[] = {"exchange", "begin", "end"};
                        Seen calendarSeen;
                        std::string exchange;
                        int64_t begin = 0, end = 0;
                        const bool ok = in.object([&](std::string_view k) {
                            return member(in, calendarSeen, k, calendarKeys, [&](size_t j) {
                                return j == 0 ? in.string(exchange) : j == 1 ? in.integer(begin) : in.integer(end);
                            });
                        });
                        // All three are checked here because `begin` and `end` start at 0, and a
                        // missing key would otherwise pass for a real position.
                        if (!ok || !calendarSeen.has(0) || !calendarSeen.has(1) || !calendarSeen.has(2)) return false;
                        m.calendars[exchange] = {static_cast<size_t>(begin), static_cast<size_t>(end)};
                        return true;
                    });
                case 3:
                    return in.array([&] {
                        std::string name;
                        if (!in.string(name)) return false;
                        m.seriesNames.push_back(std::move(name));
                        return true;
                    });
                case 4: {
                    static constexpr std::string_view memberKeys[] = {"index", "id", "from", "to"};
                    return plainRecords(in, m.members, memberKeys, 3, [&](Membership& r, size_t j) {
                        return j == 0 ? in.string(r.index) : j == 1 ? in.integer(r.id) : j == 2 ? in.day(r.from) : in.day(r.to);
                    });
                }
                case 5: {
                    static constexpr std::string_view rateKeys[] = {"currency", "date", "ppm"};
                    return plainRecords(in, m.rates, rateKeys, 3, [&](RatePoint& r, size_t j) {
                        return j == 0 ? in.string(r.currency) : j == 1 ? in.day(r.date) : in.integer(r.ppm);
                    });
                }
                default: {
                    static constexpr std::string_view sessionKeys[] = {"exchange", "open", "close"};
                    return plainRecords(in, m.sessions, sessionKeys, 3, [&](SessionHours& r, size_t j) {
                        if (j == 0) return in.string(r.exchange);
                        std::string_view t;
                        if (!in.string(t)) return false;
                        const auto minutes = minutesOf(t);
                        // Text of another shape fails without a message; `minuteField` gives the
                        // one naming the field when the document reader comes to it.
                        if (!minutes) return false;
                        (j == 1 ? r.open : r.close) = *minutes;
                        return true;
                    });
                }
            }
        });
    });
    // The end is checked too: a complete object followed by more text is not valid JSON, though
    // every key in it was read.
    if (!read || !in.atEnd()) return std::nullopt;
    // Starts at 1 because "bar_minutes", at position 0, is the one optional key. The six lists
    // must be present even when empty, so "rates":[] passes and a missing "rates" doesn't.
    for (int k = 1; k < 7; ++k)
        if (!seen.has(k)) return std::nullopt;
    return m;
}

}  // namespace qm::engine::data
