/*
 * Converts between the day choice held as a ScanDays and the flat optional day fields that go over
 * the wire, and reads and writes the params as JSON. make and days are inverses and must agree on
 * which fields stand for which choice.
 */
#include "core/results/ScanParams.h"

namespace qm::core {

ScanParams ScanParams::make(std::string source, std::map<std::string, double> params, const ScanDays& days, bool every,
                            std::string out) {
    ScanParams p;
    p.source = std::move(source);
    p.params = std::move(params);
    switch (days.kind) {
        // Leaves the three day fields unset, which is how days() recognises the last day.
        case ScanDays::Kind::last: break;
        case ScanDays::Kind::on: p.date = days.from; break;
        case ScanDays::Kind::span:
            p.from = days.from;
            p.to = days.to;
            break;
    }
    p.every = every;
    p.out = std::move(out);
    return p;
}

ScanDays ScanParams::days() const {
    // A single date wins over a span. A span needs both ends: with only "from" set, the result is
    // the last day. Reading JSON does not reject such mixtures, so this order settles them.
    if (date) return ScanDays::on(*date);
    if (from && to) return ScanDays::span(*from, *to);
    return ScanDays::last();
}

ScanParams ScanParams::fromJson(const JsonIn& in) {
    auto o = in.object();
    ScanParams p;
    p.source = o.required<std::string>("source");
    p.params = o.required<std::map<std::string, double>>("params");
    p.date = o.optional<std::string>("date");
    p.from = o.optional<std::string>("from");
    p.to = o.optional<std::string>("to");
    p.every = o.required<bool>("every");
    p.out = o.required<std::string>("out");
    return p;
}

Json ScanParams::toJson() const {
    Json j = Json::object();
    j["source"] = source;
    j["params"] = core::toJson(params);
    putOptional(j, "date", date);
    putOptional(j, "from", from);
    putOptional(j, "to", to);
    j["every"] = every;
    j["out"] = out;
    return j;
}

}  // namespace qm::core
