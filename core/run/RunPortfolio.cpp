#include "core/run/RunPortfolio.h"

#include <system_error>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"

namespace qm::core {

RunPortfolio::Correlation RunPortfolio::Correlation::fromJson(const JsonIn& in) {
    auto o = in.object();
    Correlation c;
    c.basis = o.required<std::string>("basis");
    c.returns = o.required<int64_t>("returns");
    c.matrix = o.required<std::vector<std::vector<std::optional<double>>>>("matrix");
    return c;
}

Json RunPortfolio::Correlation::toJson() const {
    Json j = Json::object();
    j["basis"] = basis;
    j["returns"] = returns;
    // The qualified name is needed: a plain toJson would find this member function and look no
    // further.
    j["matrix"] = core::toJson(matrix);
    return j;
}

RunPortfolio::Summary::Row RunPortfolio::Summary::Row::fromJson(const JsonIn& in) {
    auto o = in.object();
    Row r;
    r.strategy = o.required<int64_t>("strategy");
    r.name = o.optional<std::string>("name");
    r.weight = o.required<int64_t>("weight");
    r.pnl = o.required<int64_t>("pnl");
    r.trades = o.required<int64_t>("trades");
    r.closed = o.required<int64_t>("closed");
    r.cagr = o.optional<double>("cagr");
    r.winRate = o.optional<double>("win_rate");
    return r;
}

Json RunPortfolio::Summary::Row::toJson() const {
    Json j = Json::object();
    j["strategy"] = strategy;
    putOptional(j, "name", name);
    j["weight"] = weight;
    j["pnl"] = pnl;
    j["trades"] = trades;
    j["closed"] = closed;
    putOptional(j, "cagr", cagr);
    putOptional(j, "win_rate", winRate);
    return j;
}

RunPortfolio::Summary RunPortfolio::Summary::fromJson(const JsonIn& in) {
    // Without "by_strategy" the list stays absent, and make leaves the results at their defaults.
    return {in.object().optional<std::vector<Row>>("by_strategy")};
}

namespace {
// Gives null for a non-object as well as for a missing key, so callers can probe without checking
// the type first. The pointer refers into `j` and is valid only while `j` lives unchanged.
const Json* member(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// The integer part of a JSON number, clamped to the signed 64-bit range.
int64_t integerPart(const Json& n) {
    if (n.is_number_integer()) {
        if (n.is_number_unsigned()) {
            auto u = n.get<uint64_t>();
            return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
        }
        return n.get<int64_t>();
    }
    double d = n.get<double>();
    // Only NaN differs from itself. Casting NaN or an out-of-range double to an integer is
    // undefined, so these tests must come before the cast, which drops the fraction: 2.9 gives 2
    // and -2.9 gives -2.
    if (!(d == d)) return 0;
    if (d >= 9.2233720368547758e18) return INT64_MAX;
    if (d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}
}  // namespace

RunPortfolio RunPortfolio::make(const EngineConfig& config, const std::optional<Summary>& summary,
                                const std::optional<PortfolioSpec>& spec, std::optional<Correlation> correlation,
                                std::vector<std::vector<Money>> values) {
    // Stands in for a missing portfolio section: member finds no key in it, so the check below
    // throws.
    const Json empty;
    const Json& p = config.portfolio ? config.portfolio->json() : empty;
    const Json* mode = member(p, "mode");
    const Json* list = member(p, "strategies");
    std::optional<PortfolioMode> m;
    if (mode && mode->is_string()) m = enumFromText<PortfolioMode>(mode->get_ref<const std::string&>());
    if (!m || !list || !list->is_array())
        throw RunFileError("config.json", 0, "the portfolio has no mode or strategies");

    RunPortfolio out;
    out.mode = *m;
    const Json* rebalance = member(p, "rebalance");
    out.rebalance = PortfolioSpec::Rebalance::fromValue(rebalance ? std::optional<JSONValue>(*rebalance) : std::nullopt);
    int64_t i = 0;
    for (const auto& element : *list) {
        // Rows are matched by the strategy number they state, not by their place in the list, and
        // the first match wins. A strategy without a row keeps zero results and no rates.
        const Summary::Row* row = nullptr;
        if (summary && summary->byStrategy)
            for (const auto& r : *summary->byStrategy)
                if (r.strategy == i) {
                    row = &r;
                    break;
                }
        // The spec is matched by position; strategies beyond its end get no params and no name
        // from it.
        const PortfolioSpec::Strategy* own =
            spec && size_t(i) < spec->strategies.size() ? &spec->strategies[size_t(i)] : nullptr;
        Strategy s;
        s.index = i;
        // The config's weight wins even when it is 0. The summary's is used only when the config
        // states no number, and without either the weight stays 0.
        if (const Json* w = member(element, "weight"); w && w->is_number()) s.weight = integerPart(*w);
        else if (row) s.weight = row->weight;
        // The summary's name comes first, then the spec's, then one counted from 1: index 0
        // becomes "Strategy 1".
        if (row && row->name) s.name = *row->name;
        else if (own && own->name) s.name = *own->name;
        else s.name = "Strategy " + std::to_string(i + 1);
        if (own) s.params = own->params;
        if (row) {
            s.pnl = Money{row->pnl};
            s.trades = row->trades;
            s.closed = row->closed;
            s.winRate = row->winRate;
            s.cagr = row->cagr;
        }
        out.strategies.push_back(std::move(s));
        ++i;
    }
    out.values = std::move(values);
    out.correlation = std::move(correlation);
    return out;
}

std::vector<std::vector<Money>> RunPortfolio::strategyValues(const std::filesystem::path& file) {
    const std::string name(valuesFileName);
    std::string text;
    try {
        text = readRegularFile(file);
    } catch (const std::system_error& e) {
        throw RunFileError(name, 0, e.code().message());
    }
    // A conversion that changes the text means it held invalid bytes; the file is refused rather
    // than parsed from altered text.
    if (utf8Lossy(text) != text) throw RunFileError(name, 0, "the file is not UTF-8 text");
    return strategyValuesOf(text);
}

std::vector<std::vector<Money>> RunPortfolio::strategyValuesOf(std::string_view text) {
    std::vector<std::vector<Money>> out;
    int64_t lineIndex = -1;  // the header is -1, the first day 0
    size_t p = 0;
    // With <=, text ending in a newline gives one last empty line, dropped below; then `p` passes
    // the end and the loop stops.
    while (p <= text.size()) {
        size_t lf = text.find('\n', p);
        if (lf == std::string_view::npos) lf = text.size();
        std::string_view line = text.substr(p, lf - p);
        p = lf + 1;
        if (line.empty()) continue;
        if (lineIndex++ < 0) continue;
        std::vector<std::string_view> cells;
        size_t c = 0;
        while (c <= line.size()) {
            size_t comma = line.find(',', c);
            if (comma == std::string_view::npos) comma = line.size();
            if (comma > c) cells.push_back(line.substr(c, comma - c));
            c = comma + 1;
        }
        std::vector<Money> row;
        // Cell 0 is the day, which is passed over unread.
        for (size_t k = 1; k < cells.size(); ++k) {
            std::string_view cell = cells[k];
            std::string_view digits = cell;
            bool negative = false;
            if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
                negative = digits[0] == '-';
                digits.remove_prefix(1);
            }
            bool ok = !digits.empty();
            int64_t v = 0;
            for (char ch : digits) {
                // Negative numbers are built by subtracting, since the lowest int64_t has no
                // positive counterpart to negate: "-12" goes 0, -1, -10, -12. Overflow is refused
                // like a non-digit.
                if (ch < '0' || ch > '9' || __builtin_mul_overflow(v, int64_t(10), &v) ||
                    (negative ? __builtin_sub_overflow(v, int64_t(ch - '0'), &v)
                              : __builtin_add_overflow(v, int64_t(ch - '0'), &v))) {
                    ok = false;
                    break;
                }
            }
            if (!ok)
                throw RunFileError(std::string(valuesFileName), lineIndex - 1 + 2,
                                   std::string("`").append(utf8Lossy(cell)).append("` is not a whole number"));
            row.push_back(Money{v});
        }
        // A line with only a day adds an empty list, so the outer index still counts days.
        out.push_back(std::move(row));
    }
    return out;
}

std::string RunPortfolio::strategyValuesBytes(const std::vector<Day>& days, const std::vector<std::vector<Money>>& values) {
    std::string out = "date";
    // The header takes its width from the first day, so each day must hold as many values; two
    // strategies give "date,0,1".
    const size_t n = values.empty() ? 0 : values.front().size();
    for (size_t k = 0; k < n; ++k) out.append(",").append(std::to_string(k));
    out += '\n';
    for (size_t i = 0; i < values.size(); ++i) {
        // Checked before days[i], which would otherwise read past the end.
        if (i >= days.size()) throw std::invalid_argument("strategies.csv: more value lists than days");
        out += days[i].iso();
        for (const auto& m : values[i]) out.append(",").append(std::to_string(m.micros));
        out += '\n';
    }
    return out;
}

}  // namespace qm::core
