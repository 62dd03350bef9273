/*
 * Builds made-up market data for a preset and returns it as a finished MarketData.
 * generateSynthetic chooses the dates and the stock count; Generator fills `days` from
 * usTradingDays, draws the market moves its securities share, then walks each security bar by bar
 * and appends it to `out`. For the sample preset it then adds monthly series and edits the stored
 * rows to plant data faults. Everything random comes from one Random stream with a fixed seed per
 * preset, so a draw that is added, dropped or moved changes whatever is drawn after it.
 */
#include "engine/data/Synth.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

namespace qm::engine::data {

namespace {

// xoshiro256** seeded through splitmix64.
class Random {
public:
    // Each state word is the mixed value of a seed stepped by a fixed constant. The mix is
    // one-to-one and the four steps differ, so the words are distinct and can't all be zero, a
    // state xoshiro never leaves.
    explicit Random(uint64_t seed) {
        for (auto& s : s_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }
    uint64_t next() {
        const uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // Keeps the top 53 bits, as many as a double holds exactly, so the result runs from 0 up to
    // but not including 1.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    // Gives 0 to n - 1 from one draw; `n` must be positive, since 0 would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Polar method: draws points in a square until one lies inside the unit circle, then turns it
    // into two normals, returning one and keeping the other for the next call. The number of raw
    // draws therefore varies. Rejecting s == 0 keeps the logarithm and the division off zero.
    double normal() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        double u, v, s;
        do {
            u = uniform() * 2 - 1;
            v = uniform() * 2 - 1;
            s = u * u + v * v;
        } while (s >= 1 || s == 0);
        double m = std::sqrt(-2 * std::log(s) / s);
        spare_ = v * m;
        hasSpare_ = true;
        return u * m;
    }
    // Student-t with 4 degrees of freedom, scaled to unit variance.
    double fatTail() {
        // Student-t with 4 degrees has variance 4 / (4 - 2) = 2, hence the final division by
        // sqrt(2). A call takes five normals, an odd number, so it flips whether a spare is left
        // over.
        double chi = 0;
        for (int i = 0; i < 4; ++i) {
            double z = normal();
            chi += z * z;
        }
        return normal() / std::sqrt(chi / 4) / std::sqrt(2.0);
    }

private:
    // `k` must be 1 to 63: with 0 the right shift would be by 64 bits, which is undefined.
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
    double spare_ = 0;
    bool hasSpare_ = false;
};

// Steps from the 1st to the first wanted weekday, then on by whole weeks. Fourth Thursday of
// November 2024: the 1st is a Friday (5), offset (4 - 5 + 7) % 7 = 6, day 1 + 6 + 21 = 28.
Day nthWeekday(int year, int month, int weekday, int n) {  // n >= 1; weekday 1 = Monday
    Day d{year, month, 1};
    int offset = (weekday - d.weekday() + 7) % 7;
    return Day{year, month, 1 + offset + 7 * (n - 1)};
}

// Steps back from the month's last day. Last Monday of May 2024: the 31st is a Friday (5), so back
// is 4 and the day is 27.
Day lastWeekday(int year, int month, int weekday) {
    static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    Day d{year, month, kLength[month - 1]};
    int back = (d.weekday() - weekday + 7) % 7;
    return Day{year, month, d.day - back};
}

// Gregorian Easter Sunday in integer arithmetic. For 2024, h = 4, l = 5 and m = 0, so the sum is
// 123: month 123 / 31 = 3, day 123 % 31 + 1 = 31, which is 31 March.
Day easter(int y) {
    int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    int month = (h + l - 7 * m + 114) / 31, day = ((h + l - 7 * m + 114) % 31) + 1;
    return Day{y, month, day};
}

// Moves a holiday on a Saturday to the Friday before and one on a Sunday to the Monday after.
DayNumber observed(Day d) {
    DayNumber n = dayNumber(d);
    int w = d.weekday();
    if (w == 6) return n - 1;
    if (w == 7) return n + 1;
    return n;
}

}  // namespace

// Lists the weekdays from `first` to `last`, both included, that aren't holidays, in ascending
// order; empty when `first` is after `last`.
std::vector<DayNumber> usTradingDays(Day first, Day last) {
    std::set<DayNumber> holidays;
    // Goes one year past the end because a New Year's Day on a Saturday is observed on 31 December
    // of the year before.
    for (int y = first.year; y <= last.year + 1; ++y) {
        holidays.insert(observed(Day{y, 1, 1}));
        holidays.insert(dayNumber(nthWeekday(y, 1, 1, 3)));
        holidays.insert(dayNumber(nthWeekday(y, 2, 1, 3)));
        // Good Friday, two days before Easter Sunday.
        holidays.insert(dayNumber(easter(y)) - 2);
        holidays.insert(dayNumber(lastWeekday(y, 5, 1)));
        if (y >= 2022) holidays.insert(observed(Day{y, 6, 19}));
        holidays.insert(observed(Day{y, 7, 4}));
        holidays.insert(dayNumber(nthWeekday(y, 9, 1, 1)));
        holidays.insert(dayNumber(nthWeekday(y, 11, 4, 4)));
        holidays.insert(observed(Day{y, 12, 25}));
    }
    std::vector<DayNumber> days;
    for (DayNumber n = dayNumber(first); n <= dayNumber(last); ++n) {
        if (dayOf(n).weekday() >= 6 || holidays.count(n)) continue;
        days.push_back(n);
    }
    return days;
}

namespace {

// Stock::sector indexes this table and kIndustries, so both must keep the same order and the 11
// entries that makeStock and makeFactors count on.
const char* const kSectors[] = {"Technology", "Health Care", "Financials", "Energy", "Utilities", "Industrials",
                                "Consumer Discretionary", "Consumer Staples", "Materials", "Real Estate",
                                "Communication Services"};
const char* const kIndustries[][3] = {
    {"Software", "Semiconductors", "Hardware"},      {"Biotechnology", "Pharmaceuticals", "Medical Devices"},
    {"Banks", "Insurance", "Capital Markets"},       {"Oil and Gas", "Energy Equipment", "Pipelines"},
    {"Electric Utilities", "Gas Utilities", "Water Utilities"}, {"Aerospace", "Machinery", "Transportation"},
    {"Retail", "Automobiles", "Leisure"},            {"Food Products", "Beverages", "Household Products"},
    {"Chemicals", "Metals and Mining", "Packaging"}, {"REITs", "Real Estate Services", "Homebuilders"},
    {"Media", "Telecom Services", "Entertainment"}};
// makeStock draws below(40) here and below(20) in kSecond; a change in either table's length needs
// the same change there.
const char* const kFirst[] = {"Amber", "Beacon", "Cedar", "Delta", "Ember", "Falcon", "Granite", "Harbor",
                              "Iris", "Juniper", "Keystone", "Lumen", "Meridian", "Northway", "Orchard",
                              "Pinnacle", "Quarry", "Redwood", "Summit", "Tidewater", "Unity", "Vantage",
                              "Willow", "Xenon", "Yarrow", "Zenith", "Atlas", "Bluestone", "Crescent",
                              "Driftwood", "Evergreen", "Foxglove", "Goldleaf", "Highland", "Ironbridge",
                              "Lakeside", "Mariner", "Nimbus", "Oakmont", "Prairie"};
const char* const kSecond[] = {"Systems", "Holdings", "Labs", "Industries", "Energy", "Capital", "Networks",
                               "Foods", "Materials", "Health", "Motors", "Media", "Power", "Partners",
                               "Technologies", "Brands", "Logistics", "Bancorp", "Resources", "Therapeutics"};

// Recipe for one security, read by simulate. listFrom and listTo index Generator::days, so they
// mean something only once `days` is filled.
struct Stock {
    int64_t id = 0;
    std::string ticker;
    std::string name;
    int sector = 0;
    // Weight on the market move. For funds and indexes simulate also uses it to choose the return
    // formula, with the border at 0.5.
    double beta = 1;
    double sectorBeta = 1;
    double vol = 0.02;       // daily idiosyncratic volatility
    double drift = 0;        // daily
    double reversion = 0;    // AR(1) coefficient of the idiosyncratic move (negative: reverts)
    double trend = 0;        // persistence of a slowly changing drift
    double price = 40;       // starting price
    double dollarVolume = 2e7;
    bool dividends = false;
    double yield = 0;        // per quarter
    size_t listFrom = 0;     // first day index
    size_t listTo = 0;       // last day index (inclusive)
    enum class End { none, merger, bankruptcy, silent } end = End::none;
};

// Builds 3 or 4 letters, consonants and vowels in turn, and swaps the first two one time in three.
// Adds the result to `used`, so later calls with the same set can't return it again.
std::string makeTicker(Random& rng, std::unordered_set<std::string>& used) {
    static const char* kConsonants = "BCDFGHJKLMNPRSTVWXZ";
    static const char* kVowels = "AEIOUY";
    while (true) {
        int len = 3 + rng.below(2);
        std::string t;
        for (int i = 0; i < len; ++i) t.push_back(i % 2 == 1 ? kVowels[rng.below(6)] : kConsonants[rng.below(19)]);
        if (rng.below(3) == 0) std::swap(t[0], t[1]);
        // The SYN prefix is kept for the synthetic funds and index, so a drawn ticker can't
        // collide with theirs.
        if (t.rfind("SYN", 0) == 0 || used.count(t)) continue;
        used.insert(t);
        return t;
    }
}

// 40.237 becomes 4024 cents, then 40,240,000 micros. Anything that rounds below one cent becomes
// one cent, so a price is never zero or negative.
int64_t cents(double price) {  // to micros, rounded to the cent
    double c = std::round(price * 100.0);
    if (c < 1) c = 1;
    return static_cast<int64_t>(c) * 10'000;
}

// Holds the state of one generation. `days` and the factor moves must be filled before simulate,
// which indexes them by the same day number; later steps find securities by their position in
// `out`.
struct Generator {
    SynthPreset preset;
    Random rng;
    MarketData out;
    std::vector<DayNumber> days;
    std::vector<double> market;       // daily log returns of the market factor
    std::vector<std::vector<double>> sectorMoves;

    explicit Generator(SynthPreset p) : preset(p), rng(p == SynthPreset::sample ? 20150102 : p == SynthPreset::small ? 7 : 930) {}

    // Needs `days`. Draws one market return per day and one move per sector and day, which
    // simulate then mixes into the stocks so that they move together.
    void makeFactors() {
        const size_t n = days.size();
        market.assign(n, 0);
        // Starts at the long-run level: 0.000002 / (1 - 0.09 - 0.89) = 0.0001, whose square root
        // is 1 %.
        double variance = 0.0001;  // GARCH(1,1): long-run daily vol about 1 %
        for (size_t t = 0; t < n; ++t) {
            double shock = std::sqrt(variance) * rng.fatTail();
            market[t] = 0.00032 + shock;
            variance = 0.000002 + 0.09 * shock * shock + 0.89 * variance;
            // Holds daily volatility between about 0.45 % and 4 %. A shock of 0.2 alone would add
            // 0.0036 to the variance, and the high carry-over of 0.89 would make that last for
            // weeks.
            variance = std::clamp(variance, 0.00002, 0.0016);
        }
        sectorMoves.assign(11, std::vector<double>(n, 0));
        for (auto& s : sectorMoves)
            for (size_t t = 0; t < n; ++t) s[t] = 0.006 * rng.fatTail();
    }

    // Draws a stock's fixed traits; the caller sets its listing dates and how it ends.
    Stock makeStock(int64_t id, std::unordered_set<std::string>& used) {
        Stock s;
        s.id = id;
        s.ticker = makeTicker(rng, used);
        // One draw per statement: the operands of one expression may be evaluated in any order, and
        // the same seed must make the same names whichever compiler built the engine.
        const char* suffix = rng.below(2) ? " Inc." : " Corp.";
        const char* second = kSecond[rng.below(20)];
        s.name = std::string(kFirst[rng.below(40)]) + " " + second + suffix;
        s.sector = rng.below(11);
        s.beta = 0.5 + rng.uniform() * 1.1;
        s.sectorBeta = 0.5 + rng.uniform();
        s.vol = 0.008 + rng.uniform() * 0.022;
        s.drift = (rng.normal() * 0.08) / 252;
        // About 35 % of stocks revert, 20 % trend and the other 45 % do neither.
        double style = rng.uniform();
        if (style < 0.35) s.reversion = -0.15 - rng.uniform() * 0.25;  // short dips snap back
        else if (style < 0.55) s.trend = 0.98 + rng.uniform() * 0.015;  // slowly drifting trends
        // Uniform in the logarithm from 8 to 250, so low prices are as well covered as high ones:
        // a draw of 0.5 gives sqrt(8 * 250), about 44.7. The dollar volume below works the same
        // way.
        s.price = std::exp(std::log(8.0) + rng.uniform() * std::log(250.0 / 8.0));
        s.dollarVolume = std::exp(std::log(4e6) + rng.uniform() * std::log(400e6 / 4e6));
        s.dividends = rng.uniform() < 0.45;
        s.yield = s.dividends ? 0.002 + rng.uniform() * 0.008 : 0;
        return s;
    }

    // Simulates one security and appends it to `out`.
    void simulate(const Stock& st, SecurityKind kind, const std::string& exchange, bool tradable) {
        SecurityData s;
        s.id = st.id;
        s.name = st.name;
        s.kind = kind;
        s.exchange = exchange;
        s.tradable = tradable;
        if (kind == SecurityKind::stock) {
            s.sector = kSectors[st.sector];
            s.industry = kIndustries[st.sector][st.id % 3];
        }
        s.reserve(st.listTo - st.listFrom + 1);
        // Dividends and splits change only `factor`, so `level` grows by returns alone while the
        // raw price shows the drops.
        double level = st.price;   // total-return level
        double factor = 1.0;       // raw price = level * factor
        double idio = 0;
        double trendDrift = 0;
        double lastClose = st.price;
        // Baseline shares traded per day. The floor of 1000 gives the index a volume even though
        // its dollarVolume is 0.
        int64_t shares = std::max<int64_t>(1000, static_cast<int64_t>(st.dollarVolume / st.price));
        const size_t span = st.listTo - st.listFrom + 1;
        for (size_t t = st.listFrom; t <= st.listTo; ++t) {
            const size_t age = t - st.listFrom;
            // Bankrupt companies slide for their last year.
            double extra = 0;
            // Covers the last 249 bars; 249 * -0.006 is about -1.49 in log terms, which alone
            // takes the price down to some 22 % of where it was.
            if (st.end == Stock::End::bankruptcy && span - age < 250) extra = -0.006;
            double eps = st.vol * rng.fatTail();
            // With a reversion of -0.3, a 2 % drop on one day adds an expected 0.6 % rise on the
            // next.
            idio = st.reversion * idio + eps;
            // A push fades by half in about 34 days at 0.98 and 138 days at 0.995.
            if (st.trend > 0) trendDrift = st.trend * trendDrift + (1 - st.trend) * rng.normal() * 0.004;
            // The market's mean of 0.00032 is taken out before beta scales the move, and a flat
            // 0.00025 put back, so a high beta brings larger swings but no higher average return.
            double r = st.drift + extra + trendDrift + st.beta * (market[t] - 0.00032) + 0.00025 +
                       (kind == SecurityKind::stock ? st.sectorBeta * sectorMoves[st.sector][t] : 0) + idio;
            // Replaces the return for a low-beta fund, the bond fund here: small moves of its own
            // that lean against the market.
            if (kind == SecurityKind::etf && st.beta < 0.5) r = 0.00012 + 0.004 * rng.fatTail() - 0.15 * market[t];
            // The market fund and the index follow the market factor almost exactly, so they stay
            // close to each other apart from dividends.
            if (kind != SecurityKind::stock && st.beta >= 0.5) r = market[t] + 0.00002 * rng.normal();
            const double prevLevel = level;
            level *= std::exp(r);
            // Dividends about every 63 trading days: the raw price drops by the amount.
            if (st.dividends && age > 0 && age % 63 == 31) {
                // Based on the previous close, in whole cents; less than a cent pays nothing. A
                // close of 200 with a yield of 0.0045 pays 0.90, and `factor` shrinks by 1 - 0.90
                // / 200 = 0.9955.
                double amount = std::round(lastClose * st.yield * 100.0) / 100.0;
                if (amount >= 0.01) {
                    Action a;
                    a.date = days[t];
                    a.kind = ActionKind::dividend;
                    a.amount = static_cast<int64_t>(std::llround(amount * 100)) * 10'000;
                    s.actions.push_back(a);
                    factor *= std::max(0.5, 1 - amount / lastClose);
                }
            }
            // Splits when the price gets high, on the first day of a month's third week.
            double raw = level * factor;
            if (raw > 300 && kind == SecurityKind::stock && age > 20) {
                // Any bar with an age over 20 can split once the raw price passes 300. At 540 the
                // ratio is 3: the price becomes 180 and the share volume triples, so the dollar
                // volume carries on unbroken.
                int ratio = raw > 900 ? 4 : raw > 500 ? 3 : 2;
                Action a;
                a.date = days[t];
                a.kind = ActionKind::split;
                a.num = ratio;
                a.den = 1;
                s.actions.push_back(a);
                factor /= ratio;
                shares *= ratio;
                raw = level * factor;
            }
            const double close = raw;
            // Starts from yesterday's level but today's `factor`, so a dividend or split already
            // shows in the open. About 35 % of the day's return happens before the open.
            const double openPrice = age == 0 ? close * std::exp(0.004 * rng.normal())
                                              : (prevLevel * factor) * std::exp(0.35 * (r) + 0.003 * rng.normal());
            const double range = std::abs(r) * 0.6 + (st.vol * 0.5 + 0.004) * std::abs(rng.normal()) + 0.002;
            double high = std::max(openPrice, close) * (1 + range * rng.uniform());
            double low = std::min(openPrice, close) * (1 - range * rng.uniform());
            int64_t o = cents(openPrice), c = cents(close), h = cents(high), l = cents(low);
            // The bar must satisfy low <= open and close <= high in the stored integers, not just
            // in the doubles they were rounded from.
            h = std::max({h, o, c});
            l = std::min({l, o, c});
            l = std::max<int64_t>(l, 10'000);
            // Volume rises with the part of the move the market doesn't explain: 2 % of its own
            // gives a factor of 1 + 20 * 0.02 = 1.4.
            double v = double(shares) * std::exp(0.35 * rng.normal()) * (1 + 20 * std::abs(r - market[t] * st.beta));
            s.addBar(days[t], o, h, l, c, std::max<int64_t>(0, std::llround(v)));
            lastClose = close;
        }
        // The ticker's range starts open-ended; generateDaily closes it for a delisting or a
        // ticker change.
        s.tickers.push_back({st.ticker, days[st.listFrom], std::nullopt});
        out.securities.push_back(std::move(s));
    }

    // Order matters: calendar and factors, then funds and index, then stocks, then ticker changes,
    // series and faults, which all work on the finished securities. The date range must hold at
    // least one trading day, as n - 1 is used as an index.
    void generateDaily(size_t stocks, Day first, Day last, bool anomalies) {
        days = usTradingDays(first, last);
        makeFactors();
        const size_t n = days.size();
        std::unordered_set<std::string> used;
        used.insert("SYNSPY");
        used.insert("SYNBND");

        Stock spy;
        spy.id = 1;
        spy.ticker = "SYNSPY";
        spy.name = "Synthetic Market Fund";
        spy.beta = 1;
        spy.price = 200;
        spy.dollarVolume = 20e9;
        spy.dividends = true;
        spy.yield = 0.0045;
        spy.listFrom = 0;
        spy.listTo = n - 1;
        simulate(spy, SecurityKind::etf, "US", true);

        // Copies the fund to share its beta and dates, then drops the dividends, so its price is
        // the market level with no payouts taken out.
        Stock index = spy;
        index.id = 3;
        index.ticker = "SYN500";
        index.name = "Synthetic 500 Index";
        index.dividends = false;
        index.price = 2000;
        index.dollarVolume = 0;
        simulate(index, SecurityKind::index, "US", false);

        if (preset == SynthPreset::sample) {
            Stock bond;
            bond.id = 2;
            bond.ticker = "SYNBND";
            bond.name = "Synthetic Bond Fund";
            // Below 0.5, which selects the bond formula in simulate.
            bond.beta = 0.1;
            bond.price = 100;
            bond.dollarVolume = 800e6;
            bond.dividends = true;
            bond.yield = 0.006;
            bond.listFrom = 0;
            bond.listTo = n - 1;
            simulate(bond, SecurityKind::etf, "US", true);
        }

        std::vector<Stock> list;
        std::vector<std::string> freedTickers;
        for (size_t k = 0; k < stocks; ++k) {
            Stock st = makeStock(static_cast<int64_t>(101 + k), used);
            st.listFrom = 0;
            st.listTo = n - 1;
            double u = rng.uniform();
            if (u < 0.10) st.listFrom = static_cast<size_t>(rng.uniform() * double(n) * 0.7);  // late listing
            double e = rng.uniform();
            if (e < 0.05) st.end = Stock::End::merger;
            else if (e < 0.09) st.end = Stock::End::bankruptcy;
            if (st.end != Stock::End::none) {
                // At least 260 bars come before an ending, enough for the whole bankruptcy slide,
                // and the ending falls more than ten bars before the last day. Stocks listed too
                // late for that stay listed.
                size_t lo = st.listFrom + 260;
                if (lo + 10 < n) st.listTo = lo + static_cast<size_t>(rng.uniform() * double(n - lo - 10));
                else st.end = Stock::End::none;
            }
            list.push_back(st);
        }
        // A few late listings take the ticker of a company that went away earlier.
        for (auto& st : list) {
            if (st.listFrom == 0) continue;
            for (const auto& other : list) {
                // Requires more than five trading days between the old company's last bar and the
                // new listing, and hands each ticker on once only. This must happen before
                // simulate, which copies the ticker into `out`.
                if (other.end != Stock::End::none && other.listTo + 5 < st.listFrom &&
                    std::find(freedTickers.begin(), freedTickers.end(), other.ticker) == freedTickers.end()) {
                    freedTickers.push_back(other.ticker);
                    st.ticker = other.ticker;
                    break;
                }
            }
            if (freedTickers.size() >= 3) break;
        }
        for (const auto& st : list) {
            simulate(st, SecurityKind::stock, "US", true);
            SecurityData& s = out.securities.back();
            if (st.end == Stock::End::merger) {
                Action a;
                a.date = s.date.back();
                a.kind = ActionKind::merger;
                // Pays 20 % above the last close: 50,000,000 micros is 50.00, times 1.2 is 60.00,
                // stored as 60,000,000.
                a.cash = cents(double(s.close.back()) / 1e6 * 1.2);
                s.actions.push_back(a);
                s.delisting = Delisting{s.date.back(), "acquired"};
            } else if (st.end == Stock::End::bankruptcy) {
                s.delisting = Delisting{s.date.back(), "bankruptcy"};
            }
            // Ticker range and index membership both end on the delisting day, the date of the
            // last bar.
            if (s.delisting) s.tickers.back().to = s.delisting->date;
            Membership m;
            m.index = "SYN500";
            m.id = s.id;
            m.from = s.date.front();
            if (s.delisting) m.to = s.delisting->date;
            out.members.push_back(m);
        }
        // Ticker changes: a few companies take a new ticker midway.
        for (size_t k = 3; k < out.securities.size() && k < 3 + stocks; k += std::max<size_t>(stocks / 4, 5)) {
            SecurityData& s = out.securities[k];
            // The small preset has about 500 days, so none of its stocks reach 600 bars and ticker
            // changes occur only in the sample.
            if (s.kind != SecurityKind::stock || s.date.size() < 600 || s.delisting) continue;
            DayNumber change = s.date[s.date.size() / 2];
            // The old range ends the calendar day before the new one starts, so the two never
            // overlap.
            s.tickers.back().to = change - 1;
            s.tickers.push_back({makeTicker(rng, used), change, std::nullopt});
        }
        // Series come before the faults, so their rows are dated from bars that haven't been cut
        // or added to.
        if (preset == SynthPreset::sample) makeSeries();
        if (anomalies) plantAnomalies();
    }

    // Writes one row per stock and month to both series, dated on the stock's first bar of that
    // month.
    void makeSeries() {
        auto& rate = out.series["borrow_rate"];
        auto& htb = out.series["htb"];
        for (const auto& s : out.securities) {
            if (s.kind != SecurityKind::stock) continue;
            bool hard = rng.uniform() < 0.08;
            int lastMonth = -1;
            for (DayNumber d : s.date) {
                Day day = dayOf(d);
                // Counts months across years, so December 2023 (24288) and January 2024 (24289)
                // differ by one and the same month of two years never matches.
                int month = day.year * 12 + day.month;
                if (month == lastMonth) continue;
                lastMonth = month;
                // Only the 8 % of stocks marked hard draw here; each of their months is hard with
                // a chance of 70 %, at 3 to 28 percent instead of 0.25 to 0.5.
                bool hardNow = hard && rng.uniform() < 0.7;
                double pct = hardNow ? 3 + rng.uniform() * 25 : 0.25 + rng.uniform() * 0.25;
                // Rounds to hundredths and stores micros: 0.37 becomes 37, then 370,000.
                rate.push_back({s.id, d, static_cast<int64_t>(std::llround(pct * 100)) * 10'000});
                htb.push_back({s.id, d, hardNow ? 1'000'000 : 0});
            }
        }
    }

    // Finds the first stock from position `from` on that is long, still listed and free of
    // actions, so a planted fault isn't mixed with a real event; failing that, any stock over 600
    // bars, else null. The pointer is into out.securities and holds only while that vector doesn't
    // grow.
    SecurityData* plain(size_t from) {
        for (size_t k = from; k < out.securities.size(); ++k) {
            SecurityData& s = out.securities[k];
            if (s.kind == SecurityKind::stock && !s.delisting && s.date.size() > 1500 && s.actions.empty()) return &s;
        }
        for (size_t k = from; k < out.securities.size(); ++k)
            if (out.securities[k].kind == SecurityKind::stock && out.securities[k].date.size() > 600) return &out.securities[k];
        return nullptr;
    }

    // Removes bars `from` up to but not including `to` from all six daily arrays; they share one
    // index per bar, so cutting just some would pair dates with the wrong prices.
    static void eraseBars(SecurityData& s, size_t from, size_t to) {
        auto cut = [&](auto& v) { v.erase(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)); };
        cut(s.date);
        cut(s.open);
        cut(s.high);
        cut(s.low);
        cut(s.close);
        cut(s.volume);
    }

    void plantAnomalies() {
        // A gap of eight trading days.
        if (SecurityData* s = plain(10)) eraseBars(*s, 700, 708);
        // A bad print: one close two and a half times the day before.
        if (SecurityData* s = plain(20)) {
            size_t i = 900;
            // Multiplies before dividing to keep the integer exact: 40,000,000 becomes
            // 100,000,000. The high is raised with it so the bar stays consistent, and the next
            // bar is back at the normal price.
            s->close[i] = s->close[i - 1] * 5 / 2;
            s->high[i] = std::max(s->high[i], s->close[i]);
        }
        // Days with no volume.
        if (SecurityData* s = plain(30))
            for (size_t i = 1200; i < 1203; ++i) s->volume[i] = 0;
        // A split the data doesn't record: every price from a day on halves.
        if (SecurityData* s = plain(40)) {
            // Volume doubles as prices halve, just as a real 2-for-1 split would look, but no
            // action is added.
            for (size_t i = 1000; i < s->date.size(); ++i) {
                s->open[i] /= 2;
                s->high[i] /= 2;
                s->low[i] /= 2;
                s->close[i] /= 2;
                s->volume[i] *= 2;
            }
        }
        // A recorded split the prices don't show.
        if (SecurityData* s = plain(50)) {
            Action a;
            a.date = s->date[1100];
            a.kind = ActionKind::split;
            a.num = 2;
            a.den = 1;
            s->actions.push_back(a);
        }
        // A large special dividend the price doesn't show.
        if (SecurityData* s = plain(60)) {
            Action a;
            a.date = s->date[1300];
            a.kind = ActionKind::dividend;
            // A fifth of the previous close, cut down to whole cents: 43,210,000 / 5 = 8,642,000,
            // which becomes 8,640,000.
            a.amount = s->close[1299] / 5 / 10'000 * 10'000;
            s->actions.push_back(a);
        }
        // Bars that stop a year early with no delisting on record.
        if (SecurityData* s = plain(70)) {
            size_t keep = s->date.size() - 250;
            eraseBars(*s, keep, s->date.size());
            // The membership ends with the new last bar, while the delisting stays unset and the
            // ticker's range stays open.
            for (auto& m : out.members)
                if (m.id == s->id) m.to = s->date.back();
        }
        // A bar on a Saturday (a mistyped date).
        if (SecurityData* s = plain(80)) {
            size_t i = 1400;
            DayNumber d = s->date[i];
            while (dayOf(d).weekday() != 6) ++d;
            // Inserts only when the Saturday comes before the next bar, which keeps dates
            // ascending; if bar 1400 isn't the last of its week, nothing is added. The new bar is
            // flat at that day's close.
            if (i + 1 < s->date.size() && d < s->date[i + 1]) {
                s->date.insert(s->date.begin() + static_cast<long>(i + 1), d);
                s->open.insert(s->open.begin() + static_cast<long>(i + 1), s->close[i]);
                s->high.insert(s->high.begin() + static_cast<long>(i + 1), s->close[i]);
                s->low.insert(s->low.begin() + static_cast<long>(i + 1), s->close[i]);
                s->close.insert(s->close.begin() + static_cast<long>(i + 1), s->close[i]);
                s->volume.insert(s->volume.begin() + static_cast<long>(i + 1), 100);
            }
        }
    }

    // Fills `days` and the market moves itself, without makeFactors or simulate; there are no
    // sector moves, dividends, splits or delistings.
    void generateIntraday() {
        days = usTradingDays(Day{2024, 1, 2}, Day{2024, 2, 14});
        const int barMinutes = 5, open = 9 * 60 + 30, close = 16 * 60;
        // 390 minutes / 5 = 78 bars a day.
        const int perDay = (close - open) / barMinutes;
        out.barMinutes = barMinutes;
        out.sessions.push_back({"US", open, close});
        std::unordered_set<std::string> used{"SYNSPY"};
        const size_t steps = days.size() * static_cast<size_t>(perDay);
        std::vector<double> mkt(steps);
        double variance = 0.000004;
        for (auto& m : mkt) {
            double shock = std::sqrt(variance) * rng.fatTail();
            m = shock;
            variance = std::clamp(0.0000001 + 0.1 * shock * shock + 0.88 * variance, 0.0000005, 0.00005);
        }
        for (int k = 0; k < 11; ++k) {
            // The fund comes first and skips makeStock, so it uses no draws for its traits; the
            // ten stocks get ids 101 to 110.
            Stock st = k == 0 ? Stock{} : makeStock(100 + k, used);
            if (k == 0) {
                st.id = 1;
                st.ticker = "SYNSPY";
                st.name = "Synthetic Market Fund";
                st.price = 480;
                st.dollarVolume = 20e9;
                st.beta = 1;
            }
            SecurityData s;
            s.id = st.id;
            s.name = st.name;
            s.kind = k == 0 ? SecurityKind::etf : SecurityKind::stock;
            s.exchange = "US";
            if (k > 0) {
                s.sector = kSectors[st.sector];
                s.industry = kIndustries[st.sector][st.id % 3];
            }
            double price = st.price;
            // Volatility grows with the square root of time: 0.02 a day over 78 bars is about
            // 0.0023 a bar.
            const double barVol = st.vol / std::sqrt(double(perDay)) * (k == 0 ? 0.5 : 1);
            int64_t shares = std::max<int64_t>(100, static_cast<int64_t>(st.dollarVolume / st.price / perDay));
            // Runs on across days and restarts for each security, so all of them read the same
            // market move at the same bar.
            size_t step = 0;
            for (DayNumber d : days) {
                price *= std::exp(0.004 * rng.normal());  // the overnight gap
                for (int b = 0; b < perDay; ++b, ++step) {
                    double r = (k == 0 ? 1.0 : st.beta) * mkt[step] + (k == 0 ? 0 : barVol * rng.fatTail());
                    double o = price;
                    price *= std::exp(r);
                    double hi = std::max(o, price) * (1 + std::abs(r) * 0.5 * rng.uniform() + 0.0003 * rng.uniform());
                    double lo = std::min(o, price) * (1 - std::abs(r) * 0.5 * rng.uniform() - 0.0003 * rng.uniform());
                    int64_t oc = cents(o), cc = cents(price);
                    int64_t hc = std::max({cents(hi), oc, cc}), lc = std::min({cents(lo), oc, cc});
                    // Volume is U-shaped through the session.
                    double shape = 1.6 - std::sin(3.14159265 * (b + 0.5) / perDay);
                    s.addBar(d, oc, hc, lc, cc, std::llround(double(shares) * shape * std::exp(0.3 * rng.normal())));
                    // The bar's start in minutes after midnight, 570 (9:30) to 955 (15:55), pushed
                    // once per addBar to stay in step with the bars.
                    s.minute.push_back(static_cast<int16_t>(open + b * barMinutes));
                }
            }
            s.tickers.push_back({st.ticker, days.front(), std::nullopt});
            out.securities.push_back(std::move(s));
        }
    }
};

}  // namespace

MarketData generateSynthetic(SynthPreset preset) {
    Generator g(preset);
    switch (preset) {
        case SynthPreset::sample:
            g.generateDaily(500, Day{2015, 1, 2}, Day{2024, 12, 31}, true);
            break;
        case SynthPreset::small:
            g.generateDaily(20, Day{2023, 1, 3}, Day{2024, 12, 31}, false);
            break;
        case SynthPreset::intraday:
            g.generateIntraday();
            break;
    }
    // Must come last, as the steps before it append, insert and erase rows directly.
    g.out.finish();
    // `out` is a member of a local object, so without the move it would be copied.
    return std::move(g.out);
}

}  // namespace qm::engine::data
