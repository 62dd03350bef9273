/*
 * Converts the funnel answer to and from JSON. Plain figures go through required, while the three
 * count maps go through the enum-keyed readers and writers, which turn each enumerator into a JSON
 * key. "dropped" and "not_ordered" are keyed by candidate outcome, "orders" by order status.
 */
#include "core/results/ChoicesFunnel.h"

#include "core/results/EnumKeyedCounts.h"
#include "core/values/Values.h"

namespace qm::core {

namespace {
// Gives the count maps the same strictness as required gives the plain fields: a null is reported
// as a missing value here, before readEnumKeyedCounts gets to see it.
JsonIn requiredIn(const JsonObjectIn& o, std::string_view key) {
    JsonIn v = o.at(key);
    if (v.isNull()) v.valueMissing();
    return v;
}
}  // namespace

ChoicesFunnel ChoicesFunnel::fromJson(const JsonIn& in) {
    auto o = in.object();
    ChoicesFunnel f;
    f.strategies = o.required<int64_t>("strategies");
    f.first = o.required<Moment>("first");
    f.last = o.required<Moment>("last");
    f.candidates = o.required<int64_t>("candidates");
    f.dropped = readEnumKeyedCounts<ChoiceOutcome>(requiredIn(o, "dropped"));
    f.ranked = o.required<int64_t>("ranked");
    f.ordered = o.required<int64_t>("ordered");
    f.notOrdered = readEnumKeyedCounts<ChoiceOutcome>(requiredIn(o, "not_ordered"));
    f.orders = readEnumKeyedCounts<OrderStatus>(requiredIn(o, "orders"));
    f.headline = o.required<std::string>("headline");
    return f;
}

Json ChoicesFunnel::toJson() const {
    Json j = Json::object();
    j["strategies"] = strategies;
    j["first"] = core::toJson(first);
    j["last"] = core::toJson(last);
    j["candidates"] = candidates;
    j["dropped"] = writeEnumKeyedCounts(dropped);
    j["ranked"] = ranked;
    j["ordered"] = ordered;
    j["not_ordered"] = writeEnumKeyedCounts(notOrdered);
    j["orders"] = writeEnumKeyedCounts(orders);
    j["headline"] = headline;
    return j;
}

}  // namespace qm::core
