#pragma once
// The open data's names as the script check and the completions use them: tickers, indexes,
// series, sectors, industries and exchanges, with each ticker's markets. Made once per open data
// (the engine keeps the latest beside the open store) and read-only afterwards, so any number of
// requests may use one at a time.
//
// Only what the open data lets through counts: securities with a bar up to the last visible day
// (the lockbox's data_through), tickers carried by then, memberships begun by then. Tickers match
// case-insensitively, as a universe resolves them; the other names match exactly.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/data/OpenStore.h"
#include "engine/lang/Assist.h"
#include "engine/lang/Checker.h"

namespace qm::engine::lang {

class OpenDataNames {
public:
    explicit OpenDataNames(const std::shared_ptr<const data::OpenStore>& open);
    OpenDataNames(const OpenDataNames&) = delete;
    OpenDataNames& operator=(const OpenDataNames&) = delete;

    // Whether the names were made from `open` (the names keep no hold on the data itself, so
    // data opened since can be unmapped at once).
    bool madeFrom(const std::shared_ptr<const data::OpenStore>& open) const {
        return !source_.owner_before(open) && !open.owner_before(source_);
    }
    // For the warnings that name data ("script.check").
    const DataNames& names() const { return names_; }
    // For completions inside quotes ("script.complete"): the tickers carried on the last visible
    // day with their security's name, index names with their member count on that day, the
    // series, sectors, industries and exchanges.
    const AssistData& assist() const { return assist_; }

private:
    using Names = std::set<std::string, std::less<>>;
    std::weak_ptr<const data::OpenStore> source_;
    // Upper-cased ticker -> the first day of its latest holder's span, and that holder's markets.
    std::map<std::string, std::pair<data::DayNumber, core::Markets>, std::less<>> tickers_;
    Names indexes_, series_, sectors_, industries_, exchanges_;
    DataNames names_;
    AssistData assist_;
};

}  // namespace qm::engine::lang
