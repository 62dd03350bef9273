#pragma once
// A live account as its page shows it: the engine's "live.show" answer, the replay and backtest
// run folders, the rows matching the account's fills against the model's orders, and the numbers
// of the account's input fills by day, security and side. Read off the GUI thread; writes nothing.
#include <QFuture>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/run/RunFolder.h"
#pragma pop_macro("signals")

#include "core/messages/LiveShow.h"
#include "core/records/MatchRow.h"
#include "kit/Model/LiveAccount.h"

namespace qm::kit {

struct LiveLoaded {
    struct MatchKey {
        core::Day day;
        core::SecurityID security;
        bool buySide = false;
        friend bool operator==(const MatchKey&, const MatchKey&) = default;
        friend auto operator<=>(const MatchKey&, const MatchKey&) = default;
    };

    std::optional<core::LiveShow> show;
    std::optional<core::LiveTracking> tracking;
    std::shared_ptr<const core::RunFolder> replay;
    std::shared_ptr<const core::RunFolder> backtest;
    std::vector<core::MatchRow> matches;
    std::map<MatchKey, std::vector<int64_t>> fillSeqs;

    // Reads the account's folder (any thread). Without a replay manifest nothing is read. Throws
    // the replay folder's or "matches.csv"'s reading error; a missing backtest or input fills file
    // is no error.
    static LiveLoaded read(const LiveAccountEntry& account, core::LiveShow show);
    // The same on a worker thread.
    static QFuture<LiveLoaded> load(const LiveAccountEntry& account, core::LiveShow show);

    // "input_fills.csv": fill numbers under their day, security and side, in file order; malformed
    // lines skipped.
    static std::map<MatchKey, std::vector<int64_t>> inputFills(std::string_view text);
    // The same read from `file`; empty when the file is missing, unreadable or not UTF-8.
    static std::map<MatchKey, std::vector<int64_t>> inputFillsIn(const std::filesystem::path& file);

    // The account's currency: the replay's, else the backtest's, else US dollars.
    core::Currency currency() const;
    // The fills behind some match rows: each fill number once, in the rows' order.
    std::vector<int64_t> fillNumbers(const std::vector<const core::MatchRow*>& rows) const;
};

// What the Tracking tab's chart is drawn from, compared in place of the daily rows: for the replay
// and for the backtest, the number of daily rows and the equity (micros) of the last one. A missing
// folder counts 0 rows; a missing folder or one without rows has an equity of 0.
struct CurveKey {
    std::array<int64_t, 2> yours{};
    std::array<int64_t, 2> backtest{};

    static CurveKey of(const LiveLoaded& loaded);
    size_t hash() const;
    friend bool operator==(const CurveKey&, const CurveKey&) = default;
};

// Lets only the newest of overlapping loads write its outcome: a load takes a ticket when it starts
// and asks, when it ends, whether its ticket is still the newest.
class LoadTickets {
public:
    uint64_t take() { return ++newest_; }
    bool isNewest(uint64_t ticket) const { return ticket == newest_; }
    // Makes every ticket taken so far stale (the page went away or shows another account).
    void cancelAll() { ++newest_; }

private:
    uint64_t newest_ = 0;
};

}  // namespace qm::kit
