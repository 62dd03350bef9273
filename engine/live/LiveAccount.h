#pragma once
// A live account folder and the requests that change it: making the account from a run, importing
// broker files, removing and restoring fills, and showing the account.
//
// The folder, as the engine keeps it:
//   live.json            the account (LiveAccountInfo); its presence makes the folder an account,
//                        so it is written last when the account is made
//   pinned/              a copy of the run's "script.qlm", "params.json", "config.json",
//                        "assumptions.json" and "manifest.json", so later edits of the script or the
//                        run do not change what the account trades
//   input_fills.csv      every fill ever imported, numbered, LF line ends:
//                          number,date,ticker,side,qty,price,commission,removed,ref
//                        qty is decimal text in units, price and commission integer millionths,
//                        removed 0 or 1. Numbers are never reused: a removed fill keeps its row.
//   input_statement.csv  every statement line imported:
//                          number,date,category,ticker,amount,kind,ref
//   imports/             a copy of each broker file read, named by the start of its SHA-256 and
//                        its own name, so the account can be read again from what the user gave
//   replay/, backtest/, tracking.json   written by the replay
//
// Plugging in the replay: a replay reads the account with AccountFolder::load(), resolves each fill
// and statement line on the open data, writes its run folder into a temporary sibling of "replay/",
// calls writeReplayInputs() on that folder (the copy of live.json that the checks look for, and the
// numbered input files the live page reads), writes "manifest.json" last and renames the folder to
// "replay/"; "backtest/" and "tracking.json" are written the same way. showAccount() then reports
// the replay and hands "tracking.json" on as the reply's "tracking".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/LiveAccountInfo.h"
#include "core/messages/LiveImportReport.h"
#include "core/messages/LiveRemoved.h"
#include "core/messages/LiveShow.h"
#include "engine/live/BrokerFiles.h"

namespace qm::engine::live {

inline constexpr std::string_view kLiveJson = "live.json";
inline constexpr std::string_view kInputFills = "input_fills.csv";
inline constexpr std::string_view kInputStatement = "input_statement.csv";
inline constexpr std::string_view kAccountFillsHeader = "number,date,ticker,side,qty,price,commission,removed,ref";
inline constexpr std::string_view kAccountStatementHeader = "number,date,category,ticker,amount,kind,ref";
// The header of the fills file a replay folder holds (its first four columns are read by the
// live page).
inline constexpr std::string_view kReplayFillsHeader = "number,date,id,side,qty,price,commission,ticker";

struct AccountFill {
    int64_t number = 0;
    core::Day date;
    std::string ticker;
    FillSide side = FillSide::buy;
    std::string qty;
    core::Money price;
    core::Money commission;
    bool removed = false;
    std::string ref;
    friend bool operator==(const AccountFill&, const AccountFill&) = default;
};

struct AccountStatementLine {
    int64_t number = 0;
    core::Day date;
    std::string category;
    std::string ticker;
    core::Money amount;
    std::string kind;
    std::string ref;
    friend bool operator==(const AccountStatementLine&, const AccountStatementLine&) = default;
};

// An account folder read whole.
struct AccountFolder {
    std::filesystem::path dir;
    core::LiveAccountInfo info;
    std::vector<AccountFill> fills;                  // by number
    std::vector<AccountStatementLine> statement;     // by number

    // Reads the folder; throws ServeError NOT_FOUND when it is not an account, BAD_REQUEST when a
    // file of it is damaged or is a link.
    static AccountFolder load(const std::filesystem::path& dir);

    // The account's currency: live.json's, else USD.
    core::Currency currency() const;
    int64_t activeFills() const;
    // The file bytes of the two lists.
    std::string fillsBytes() const;
    std::string statementBytes() const;
};

// What the engine knows of the open data when a request runs.
struct OpenDataView {
    std::optional<core::Day> lastDay;      // the last day the data lets through; none: nothing open
    bool sealed = false;                   // the lockbox hides the newest data
    std::optional<core::Day> nextSession{};  // the data calendar's session after `lastDay`, when it holds one
};

struct NewAccount {
    std::filesystem::path dir;
    std::filesystem::path run;
    std::optional<core::Money> cash;
    std::optional<std::string> name;
    std::optional<std::string> firstSession;
};

// "live.new": makes the account folder from a run folder. Throws ServeError.
core::LiveShow makeAccount(const NewAccount& request, const OpenDataView& data);
// "live.show"
core::LiveShow showAccount(const std::filesystem::path& dir);
// "live.import": reads each file and adds what is new; the account's files change only when every
// file has been read.
core::LiveImportReport importFiles(const std::filesystem::path& dir, const std::vector<std::string>& files,
                                   const OpenDataView& data);
// "live.remove" and "live.restore": by fill number; a number may come more than once. A number the
// account does not hold fails the request and changes nothing.
core::LiveRemoved removeFills(const std::filesystem::path& dir, const std::vector<int64_t>& numbers);
core::LiveRestored restoreFills(const std::filesystem::path& dir, const std::vector<int64_t>& numbers);

// Writes a replay's own copies of the account's inputs into `replayDir` (which must exist): the
// copy of "live.json", "input_fills.csv" (header kReplayFillsHeader, the fills not removed, each
// with the security `resolve` gives for its ticker on its day; a fill without one is left out and
// returned) and "input_statement.csv".
using TickerResolver = std::function<std::optional<int64_t>(const std::string& ticker, const core::Day& day)>;
std::vector<AccountFill> writeReplayInputs(const AccountFolder& account, const std::filesystem::path& replayDir,
                                           const TickerResolver& resolve);

}  // namespace qm::engine::live
