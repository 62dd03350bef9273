#pragma once
// The reply to "live.new" and "live.show": the state of one live account.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/LiveAccountInfo.h"
#include "core/records/LiveTracking.h"
#include "core/values/Values.h"

namespace qm::core {

// A fill the user removed; it stays out when a broker file is read again.
struct RemovedFill {
    int64_t number = 0;
    std::string date;
    std::string ticker;
    std::string side;
    std::string qty;  // the quantity as text
    Money price;

    static RemovedFill fromJson(const JsonIn& in) {
        auto o = in.object();
        RemovedFill r;
        r.number = o.required<int64_t>("number");
        r.date = o.required<std::string>("date");
        r.ticker = o.required<std::string>("ticker");
        r.side = o.required<std::string>("side");
        r.qty = o.required<std::string>("qty");
        r.price = o.required<Money>("price");
        return r;
    }
    // "number", "date", "ticker", "side", "qty", "price"
    Json toJson() const {
        Json j = Json::object();
        j["number"] = number;
        j["date"] = date;
        j["ticker"] = ticker;
        j["side"] = side;
        j["qty"] = qty;
        j["price"] = core::toJson(price);
        return j;
    }
    friend bool operator==(const RemovedFill&, const RemovedFill&) = default;
};

struct LiveShow {
    LiveAccountInfo account;
    int64_t fills = 0;      // fills in the account, removed ones left out
    int64_t statement = 0;  // statement lines in the account
    std::vector<RemovedFill> removed;
    std::optional<std::string> lastFill;  // "last_fill"
    bool replay = false;                  // the account has been replayed
    std::optional<LiveTracking> tracking;  // how the account tracks the backtest ("tracking.json")

    static LiveShow fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveShow s;
        s.account = o.required<LiveAccountInfo>("account");
        s.fills = o.required<int64_t>("fills");
        s.statement = o.required<int64_t>("statement");
        s.removed = o.required<std::vector<RemovedFill>>("removed");
        s.lastFill = o.optional<std::string>("last_fill");
        s.replay = o.required<bool>("replay");
        s.tracking = o.optional<LiveTracking>("tracking");
        return s;
    }
    // "account", "fills", "statement", "removed", "last_fill" (when present), "replay",
    // "tracking" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["account"] = account.toJson();
        j["fills"] = fills;
        j["statement"] = statement;
        j["removed"] = core::toJson(removed);
        putOptional(j, "last_fill", lastFill);
        j["replay"] = replay;
        putOptional(j, "tracking", tracking);
        return j;
    }
    friend bool operator==(const LiveShow&, const LiveShow&) = default;
};

}  // namespace qm::core
