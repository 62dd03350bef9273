#pragma once
// Small finished run folders, written file by file, whose figures are worked out by hand in the
// tests that use them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "support/ScratchDir.h"

namespace qm::test {

class RunTempDir : public ScratchDir {
public:
    RunTempDir() : ScratchDir("run-test") {}
};

using RunFiles = std::map<std::string, std::string>;

inline void writeRunFiles(const std::filesystem::path& folder, const RunFiles& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << text;
    }
}

inline const char* kDailyHeader =
    "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short\n";
inline const char* kTradesHeader =
    "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,bars_held,mae,"
    "mfe,exit_reason,flags\n";
inline const char* kFillsHeader = "seq,order_seq,date,id,side,qty,requested,price,commission,reason\n";
inline const char* kOrdersHeader = "seq,created,for_date,id,side,kind,qty,limit_px,stop_px,reason,status,approximate\n";
inline const char* kEventsHeader = "seq,date,kind,id,amount,qty\n";

// A daily row whose equity is all cash.
inline std::string dailyRow(const std::string& day, long long equityMicros) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s,%lld,0,0,0,%lld,0,%lld,0,0\n", day.c_str(), equityMicros, equityMicros,
                  equityMicros);
    return buf;
}

// Seven days, 2024-01-02 to 2024-01-10, of a run that starts with 1,000 and gets a deposit of 500
// at the close of 2024-01-05. Its daily returns without the deposit are
//   +10%, -10%, +10%, +10%, -20%, +5%
// so its growth index is 1, 1.1, 0.99, 1.089, 1.1979, 0.95832, 1.006236.
// Trades (USD, the account's currency):
//   1  AA (10) long  01-02 -> 01-04  10 x 10 at 10, out at 12   pnl 19  TARGET      bars 2  dividends 2
//   2  AA (10) long  01-05 -> 01-09   5 at 20, out at 18        pnl -11 STOP        bars 2
//   3  BB (20) short 01-03 -> 01-08   2 at 50, out at 45        pnl 9   EXIT_SIGNAL bars 3  borrow 0.25
//   4  CC (30) long  01-09 -> open    1 at 100                  pnl 5               bars 1
// Each fill pays a commission of 0.50 (the open trade's entry 1.00): 4.00 in all.
// Events: the deposit, a dividend of 2 received on AA, 0.75 paid on the short BB, a borrow fee of
// 0.25, cash interest of 1.50. Slippage is set at 500 ppm (5 bps).
inline RunFiles alphaRun() {
    RunFiles f;
    f["manifest.json"] =
        R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"cfg-a","data_fingerprint":"fp-alpha-0001"})";
    f["symbols.json"] =
        R"([{"id":10,"name":"Alpha Inc","kind":"STOCK","exchange":"NYSE","sector":"Technology","industry":"Software","tickers":[{"ticker":"AA","from":"2000-01-01"}]},)"
        R"({"id":20,"name":"Beta Corp","kind":"STOCK","exchange":"NASDAQ","sector":" Technology ","tickers":[{"ticker":"BB","from":"2000-01-01"}]},)"
        R"({"id":30,"name":"Gamma","kind":"STOCK","exchange":"NYSE","tickers":[{"ticker":"CC","from":"2000-01-01"}]}])";
    f["config.json"] =
        R"({"strategy":{"name":"pullback","markets":"both"},"run":{"initial_cash":1000000000,"slippage":500}})";
    f["daily.csv"] = std::string(kDailyHeader) + dailyRow("2024-01-02", 1000000000) +
                     dailyRow("2024-01-03", 1100000000) + dailyRow("2024-01-04", 990000000) +
                     dailyRow("2024-01-05", 1589000000) + dailyRow("2024-01-08", 1747900000) +
                     dailyRow("2024-01-09", 1398320000) + dailyRow("2024-01-10", 1468236000);
    f["fills.csv"] = std::string(kFillsHeader) +
                     "1,1,2024-01-02,10,BUY,10,10,10000000,500000,ENTRY_SIGNAL\n"
                     "2,2,2024-01-03,20,SHORT,2,2,50000000,500000,ENTRY_SIGNAL\n"
                     "3,3,2024-01-04,10,SELL,10,10,12000000,500000,TARGET\n"
                     "4,4,2024-01-05,10,BUY,5,5,20000000,500000,ENTRY_SIGNAL\n"
                     "5,5,2024-01-08,20,COVER,2,2,45000000,500000,EXIT_SIGNAL\n"
                     "6,6,2024-01-09,10,SELL,5,5,18000000,500000,STOP\n"
                     "7,7,2024-01-09,30,BUY,1,1,100000000,1000000,ENTRY_SIGNAL\n";
    f["trades.csv"] = std::string(kTradesHeader) +
                      "1,10,LONG,2024-01-02,10000000,10,2024-01-04,12000000,19000000,1000000,0,2000000,2,0,20000000,TARGET,0\n"
                      "2,10,LONG,2024-01-05,20000000,5,2024-01-09,18000000,-11000000,1000000,0,0,2,-10000000,0,STOP,0\n"
                      "3,20,SHORT,2024-01-03,50000000,2,2024-01-08,45000000,9000000,1000000,250000,0,3,0,10000000,EXIT_SIGNAL,0\n"
                      "4,30,LONG,2024-01-09,100000000,1,,,5000000,1000000,0,0,1,0,5000000,,0\n";
    f["orders.csv"] = kOrdersHeader;
    f["events.csv"] = std::string(kEventsHeader) +
                      "1,2024-01-03,DIVIDEND,10,2000000,\n"
                      "2,2024-01-05,TRANSFER,,500000000,\n"
                      "3,2024-01-08,DIVIDEND,20,-750000,\n"
                      "4,2024-01-09,BORROW_FEE,20,-250000,\n"
                      "5,2024-01-09,CASH_INTEREST,,1500000,\n";
    f["warnings.json"] = "[]";
    f["assumptions.json"] =
        R"({"fill":"next_open","same_bar":"stop_first","delisting":{},"borrow_assumed":false,"notes":[]})";
    f["script.qlm"] = "param lookback = 20\nlong when close < sma(close, lookback)\nexit when close > sma(close, 5)\n";
    f["params.json"] = R"({"lookback":20})";
    return f;
}

// The benchmark of the alpha run: its daily returns are exactly half the run's.
inline std::string alphaBenchmark() {
    return "date,equity\n"
           "2024-01-02,1000000000000\n2024-01-03,1050000000000\n2024-01-04,997500000000\n"
           "2024-01-05,1047375000000\n2024-01-08,1099743750000\n2024-01-09,989769375000\n"
           "2024-01-10,1014513609375\n";
}

}  // namespace qm::test
