/*
 * Converts the security records of a run to and from JSON, and answers which name and calendar an
 * exchange has and which ticker a security had on a day. Both exchange answers come from one table
 * of codes, with the raw text as fallback, so a code outside it still gets an answer. A value that
 * is absent when read stays absent when written, and the nested spans and delisting have their own
 * pair of methods.
 */
#include "core/run/SecurityInfo.h"

namespace qm::core {

namespace {
struct KnownExchange {
    std::string_view code, name;
};
// The size must match the rows: a spare element would hold an empty code, and an empty exchange
// text would then count as known.
constexpr std::array<KnownExchange, 7> kKnown{{
    {"NYSE", "NYSE"},
    {"NYSE_AMERICAN", "NYSE American"},
    {"NASDAQ", "Nasdaq"},
    {"NYSE_ARCA", "NYSE Arca"},
    {"CBOE", "Cboe"},
    {"OTC", "OTC"},
    {"OTHER", "Other exchange"},
}};
// Case counts, so "nyse" is not found. The pointer leads into the constant table and stays valid;
// null means an unlisted code.
const KnownExchange* known(const std::string& code) {
    for (const auto& k : kKnown)
        if (k.code == code) return &k;
    return nullptr;
}
}  // namespace

std::string Exchange::name() const {
    auto k = known(rawValue);
    return k ? std::string(k->name) : rawValue;
}

// "OTHER" is in the table, so it too gets the US calendar; an unlisted "ABC" gets "ABC".
std::string Exchange::calendar() const { return known(rawValue) ? "US" : rawValue; }

SecurityInfo::TickerSpan SecurityInfo::TickerSpan::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<std::string>("ticker"), o.required<Day>("from"), o.optional<Day>("to")};
}

Json SecurityInfo::TickerSpan::toJson() const {
    Json j = Json::object();
    j["ticker"] = ticker;
    j["from"] = core::toJson(from);
    putOptional(j, "to", to);
    return j;
}

SecurityInfo::Delisting SecurityInfo::Delisting::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<Day>("date"), o.required<DelistReason>("reason")};
}

Json SecurityInfo::Delisting::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["reason"] = core::toJson(reason);
    return j;
}

// Searches from the back so that the later listed span wins where two overlap. With A until the
// 10th and B from the 10th, the 10th gives B, as `to` is exclusive. A day in no span gives
// nullopt.
std::optional<std::string> SecurityInfo::ticker(const Day& day) const {
    for (auto it = tickers.rbegin(); it != tickers.rend(); ++it)
        if (it->contains(day)) return it->ticker;
    return std::nullopt;
}

SecurityInfo SecurityInfo::fromJson(const JsonIn& in) {
    auto o = in.object();
    SecurityInfo s;
    s.id = o.required<SecurityID>("id");
    s.name = o.required<std::string>("name");
    s.kind = o.required<SecurityKind>("kind");
    s.exchange = o.required<Exchange>("exchange");
    s.sector = o.optional<std::string>("sector");
    s.industry = o.optional<std::string>("industry");
    s.delisting = o.optional<Delisting>("delisting");
    s.tickers = o.required<std::vector<TickerSpan>>("tickers");
    s.decimals = o.optional<int>("decimals");
    s.tick = o.optional<Money>("tick");
    s.contract = o.optional<std::string>("contract");
    s.currency = o.optional<Currency>("currency");
    s.base = o.optional<Currency>("base");
    s.quote = o.optional<Currency>("quote");
    s.pointValue = o.optional<Money>("point_value");
    return s;
}

Json SecurityInfo::toJson() const {
    Json j = Json::object();
    j["id"] = core::toJson(id);
    j["name"] = name;
    j["kind"] = core::toJson(kind);
    j["exchange"] = exchange.toJson();
    putOptional(j, "sector", sector);
    putOptional(j, "industry", industry);
    putOptional(j, "delisting", delisting);
    j["tickers"] = core::toJson(tickers);
    putOptional(j, "decimals", decimals);
    putOptional(j, "tick", tick);
    putOptional(j, "contract", contract);
    putOptional(j, "currency", currency);
    putOptional(j, "base", base);
    putOptional(j, "quote", quote);
    putOptional(j, "point_value", pointValue);
    return j;
}

}  // namespace qm::core
