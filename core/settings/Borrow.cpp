/*
 * Converts the borrow cost to and from JSON; the type decides whether "rate" is a number or the
 * name of a series.
 */
#include "core/settings/Borrow.h"

#include "core/values/Values.h"

namespace qm::core {

Borrow Borrow::fromJson(const JsonIn& in) {
    // Here the key check comes before the type.
    auto obj = in.strictObject({"type", "rate", "htb"});
    std::string type = obj.required<std::string>("type");
    // As "htb" is dropped here, a flat borrow read with one is written back without it.
    if (type == "flat") return flat(obj.required<Ppm>("rate"));  // "htb" passes and is not read
    if (type == "series") {
        std::string rate = obj.required<std::string>("rate");
        return series(std::move(rate), obj.optional<std::string>("htb"));
    }
    obj.at("type").corrupted("unknown borrow type `" + type + "`");
}

Json Borrow::toJson() const {
    Json j = Json::object();
    if (isFlat()) {
        j["type"] = "flat";
        j["rate"] = core::toJson(flatRate_);
    } else {
        // The kind picks the member that is written, since the other one holds only its empty or
        // zero filler.
        j["type"] = "series";
        j["rate"] = rateSeries_;
        putOptional(j, "htb", htb_);
    }
    return j;
}

}  // namespace qm::core
