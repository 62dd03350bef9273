/*
 * Reads and writes an account, whose type decides what else its object may hold: nothing for cash,
 * the margin keys for "reg_t".
 */
#include "core/settings/Account.h"

#include <array>

namespace qm::core {

Account Account::fromJson(const JsonIn& in) {
    // The type is settled before any other key is looked at.
    std::string type = in.object().required<std::string>("type");
    if (type == "cash") {
        in.strictObject({"type"});
        return cash();
    }
    if (type == "reg_t") {
        // The margins share the object with "type", so the strict reading there has to be told to
        // let that key through.
        static constexpr std::array<std::string_view, 1> typeKey = {"type"};
        return regT(MarginConfig::fromJson(in, typeKey));
    }
    in.corrupted("unknown account type `" + type + "`");
}

Json Account::toJson() const {
    Json j = Json::object();
    j["type"] = isCash() ? "cash" : "reg_t";
    if (isRegT()) margins_.writeInto(j);
    return j;
}

}  // namespace qm::core
