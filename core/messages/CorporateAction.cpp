/*
 * Builds corporate actions and converts them to and from JSON. Each factory sets the kind, the
 * date and that kind's payload and leaves the other fields at their defaults; the defaulted
 * equality compares every field, so a stray payload value would make two otherwise equal actions
 * differ. Reading goes through the same factories, and writing switches on the kind, so a key
 * changed on one side must change on the other.
 */
#include "core/messages/CorporateAction.h"

#include "core/values/Values.h"

namespace qm::core {

// Keeps the ratio as given, without reducing it: 4:2 and 2:1 are unequal actions.
CorporateAction CorporateAction::split(Day date, int64_t num, int64_t den) {
    CorporateAction a;
    a.kind = Kind::split;
    a.date = date;
    a.num = num;
    a.den = den;
    return a;
}

CorporateAction CorporateAction::dividend(Day date, Money amount) {
    CorporateAction a;
    a.kind = Kind::dividend;
    a.date = date;
    a.amount = amount;
    return a;
}

CorporateAction CorporateAction::spinoff(Day date) {
    CorporateAction a;
    a.kind = Kind::spinoff;
    a.date = date;
    return a;
}

CorporateAction CorporateAction::merger(Day date, std::optional<Money> cash) {
    CorporateAction a;
    a.kind = Kind::merger;
    a.date = date;
    a.cash = cash;
    return a;
}

CorporateAction CorporateAction::roll(Day date, std::string contract, Money price, Money from) {
    CorporateAction a;
    a.kind = Kind::roll;
    a.date = date;
    a.contract = std::move(contract);
    a.price = price;
    a.from = from;
    return a;
}

CorporateAction CorporateAction::fromJson(const JsonIn& in) {
    auto o = in.object();
    Day date = o.required<Day>("date");
    std::string kind = o.required<std::string>("kind");
    // The kind is matched exactly, so "split" in lower case is refused; only the chosen kind's
    // payload keys are read.
    if (kind == "SPLIT") return split(date, o.required<int64_t>("num"), o.required<int64_t>("den"));
    if (kind == "DIVIDEND") return dividend(date, o.required<Money>("amount"));
    if (kind == "SPINOFF") return spinoff(date);
    if (kind == "MERGER") return merger(date, o.optional<Money>("cash"));
    if (kind == "ROLL") {
        // Named locals fix the order of the reads, since C++ may evaluate function arguments in
        // any order.
        auto contract = o.required<std::string>("contract");
        auto price = o.required<Money>("price");
        auto c = o.required<Money>("c");
        return roll(date, std::move(contract), price, c);
    }
    o.at("kind").corrupted("unknown action `" + kind + "`");
}

Json CorporateAction::toJson() const {
    Json j = Json::object();
    j["date"] = date.iso();
    // A kind without a case here would be written with only its date, which fromJson refuses for
    // want of "kind".
    switch (kind) {
        case Kind::split:
            j["kind"] = "SPLIT";
            j["num"] = num;
            j["den"] = den;
            break;
        case Kind::dividend:
            j["kind"] = "DIVIDEND";
            j["amount"] = amount.micros;
            break;
        case Kind::spinoff:
            j["kind"] = "SPINOFF";
            break;
        case Kind::merger:
            j["kind"] = "MERGER";
            putOptional(j, "cash", cash);
            break;
        case Kind::roll:
            j["kind"] = "ROLL";
            j["contract"] = contract;
            j["price"] = price.micros;
            j["c"] = from.micros;
            break;
    }
    return j;
}

}  // namespace qm::core
