/*
 * Builds the text of a finished run in memory as a map from relative file name to content, and
 * moves such text to and from disk. A test can change or drop entries in its own copy of the map
 * before writeFolder puts each one under a folder through writeTextFile. readTextFile gives a file
 * back byte for byte, so it can be compared with what was written.
 */
#pragma once
// A small finished run folder written file by file, for tests that start from a saved run.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "support/ScratchDir.h"

namespace qm::test {

// The files of a one-stock daily run in USD made with script.qlm and params.json.
inline std::map<std::string, std::string> runFolderFiles() {
    // The figures agree across the files: buying 5 at 100000000 takes 500000000 out of the cash of
    // 1000000000, and the position stands at 510000000, so equity is 1010000000 and the trade's
    // pnl 10000000. That trade is still open, hence its empty exit date, price and reason. Id 20
    // is listed before id 10, so list order is not id order.
    return {
        {"manifest.json",
         R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"cfg",)"
         R"("data_fingerprint":"abcdef0123456789","script_hash":"s1"})"},
        {"symbols.json",
         R"([{"id":20,"name":"Beta","kind":"STOCK","exchange":"NASDAQ","tickers":[{"ticker":"BB","from":"2000-01-01"}]},)"
         R"({"id":10,"name":"Alpha","kind":"STOCK","exchange":"NYSE","tickers":[{"ticker":"AA","from":"2000-01-01"}]}])"},
        {"config.json", "{\n  \"strategy\": {\"markets\": \"exchange\"},\n  \"run\": {\"initial_cash\": 25000000000}\n}\n"},
        {"daily.csv",
         "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short\n"
         "2024-03-07,1000000000,0,0,0,1000000000,0,1000000000,0,0\n"
         "2024-03-08,500000000,0,510000000,0,1010000000,0,500000000,1,0\n"},
        {"fills.csv",
         "seq,order_seq,date,id,side,qty,requested,price,commission,reason\n"
         "1,1,2024-03-08,20,BUY,5,5,100000000,1000000,ENTRY_SIGNAL\n"},
        {"trades.csv",
         "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,bars_held,mae,"
         "mfe,exit_reason,flags\n"
         "1,20,LONG,2024-03-08,100000000,5,,,10000000,1000000,0,0,1,0,10000000,,0\n"},
        {"orders.csv",
         "seq,created,for_date,id,side,kind,qty,limit_px,stop_px,reason,status,approximate\n"
         "1,2024-03-07,2024-03-08,20,BUY,MARKET_OPEN,5,,,ENTRY_SIGNAL,FILLED,0\n"},
        {"events.csv", "seq,date,kind,id,amount,qty\n1,2024-03-08,CASH_INTEREST,,1200,\n"},
        {"warnings.json", "[]"},
        {"assumptions.json",
         R"({"fill":"next_open","same_bar":"stop_first","delisting":{},"borrow_assumed":false,"notes":[]})"},
        {"script.qlm", "universe AA, BB\nbuy when close > sma(close, 20)\n"},
        {"params.json", R"({"n":20,"k":1.5})"},
    };
}

inline void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given. The temporary stream closes at the end of this
    // statement, so the text can be read back at once.
    std::ofstream(path, std::ios::binary) << text;
}

// Writes `files` (relative names) into `dir`.
inline void writeFolder(const std::filesystem::path& dir, const std::map<std::string, std::string>& files) {
    // Makes the folder even when `files` is empty; files already there under other names stay.
    std::filesystem::create_directories(dir);
    for (const auto& [name, text] : files) writeTextFile(dir / name, text);
}

// A file that can't be opened reads as "", just like an empty one.
inline std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qm::test
