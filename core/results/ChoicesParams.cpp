/*
 * Builds the params of a choices request and converts them to and from JSON. A ChoicesPick becomes
 * at most one of three optional keys in make, and pick() turns those keys back into a ChoicesPick.
 * The funnel form sets only the folder and the summary flag.
 */
#include "core/results/ChoicesParams.h"

#include "core/values/Values.h"

namespace qm::core {

namespace {
std::string upperAscii(std::string s) {
    // Changes only the bytes a to z, whatever the locale: "brk.b" becomes "BRK.B", and the bytes
    // of a multi-byte character pass through untouched.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
}  // namespace

ChoicesParams ChoicesParams::make(std::string dir, const ChoicesPick& pick, std::optional<int64_t> strategy,
                                  const std::optional<SignalsSource>& source) {
    ChoicesParams p;
    p.dir = std::move(dir);
    switch (pick.kind) {
        // The last close has no key of its own; it is asked for by leaving date, id and ticker all
        // absent, which is how pick() recognises it.
        case ChoicesPick::Kind::last: break;
        case ChoicesPick::Kind::date: p.date = pick.text; break;
        case ChoicesPick::Kind::security: p.id = pick.id; break;
        case ChoicesPick::Kind::ticker: p.ticker = upperAscii(pick.text); break;
    }
    p.strategy = strategy;
    // Folder and configuration are set together or not at all, as the request needs them as a
    // pair.
    if (source) {
        p.signalsFolder = source->folder;
        p.config = source->config;
    }
    return p;
}

ChoicesParams ChoicesParams::funnel(std::string dir) {
    ChoicesParams p;
    p.dir = std::move(dir);
    p.summary = true;
    return p;
}

ChoicesPick ChoicesParams::pick() const {
    // The order decides when params read from JSON carry more than one key: the date wins over the
    // id, and the id over the ticker.
    if (date) return ChoicesPick::onDate(*date);
    if (id) return ChoicesPick::security(*id);
    if (ticker) return ChoicesPick::byTicker(*ticker);
    return ChoicesPick::last();
}

ChoicesParams ChoicesParams::fromJson(const JsonIn& in) {
    auto o = in.object();
    ChoicesParams p;
    p.dir = o.required<std::string>("dir");
    p.date = o.optional<std::string>("date");
    p.id = o.optional<SecurityID>("id");
    p.ticker = o.optional<std::string>("ticker");
    p.strategy = o.optional<int64_t>("strategy");
    p.signalsFolder = o.optional<std::string>("signals");
    // Kept as raw JSON, with no fields picked out or checked here.
    if (o.has("config")) p.config = JSONValue(o.at("config").json());
    p.summary = o.optional<bool>("summary");
    return p;
}

Json ChoicesParams::toJson() const {
    Json j = Json::object();
    j["dir"] = dir;
    putOptional(j, "date", date);
    putOptional(j, "id", id);
    putOptional(j, "ticker", ticker);
    putOptional(j, "strategy", strategy);
    putOptional(j, "signals", signalsFolder);
    if (config) j["config"] = config->json();
    putOptional(j, "summary", summary);
    return j;
}

}  // namespace qm::core
