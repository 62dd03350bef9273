/*
 * Builds two in-memory folders as maps from file name to file text; nothing here touches the disk.
 * Both builders return a fresh map by value, so a test can change or drop an entry without
 * affecting another. The JSON and CSV texts describe the same runs, so an edit to one usually
 * needs the matching edit in the others.
 */
#pragma once
// The files of a small search folder and of a small walk-forward folder, with manifests that
// stamp no files (as in folders written before files were stamped).
#include <map>
#include <string>

namespace qm::test::studyfiles {

using Files = std::map<std::string, std::string>;

inline constexpr const char* kManifest =
    R"({"kind":"search","engine_version":"1.0.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"fp","script_hash":"s"})";
// Stepping from 1 to 3 by 2 gives the two values of `a`, hence `n_trials` 2. `b` is fixed at 5
// over its default 2, `c` is only declared, and `a` is declared twice with different defaults.
inline constexpr const char* kSpec =
    R"({"method":"grid","fitness":"sharpe","space":[{"name":"a","lo":1,"hi":3,"step":2,"values":[1,3]}],"fixed":{"b":5},)"
    R"("declared":[{"name":"a","default":1,"lo":0,"hi":9,"step":1},{"name":"b","default":2,"lo":0,"hi":9,"step":1},{"name":"c","default":4,"lo":0,"hi":9,"step":1},{"name":"a","default":8,"lo":0,"hi":9,"step":1}],)"
    R"("prior_trials":3,"n_trials":2,"extra":true})";
inline constexpr const char* kLuck = R"({"fitness":"sharpe","n_trials":2,"prior_trials":3,"best_trial":1,"sharpe_trials":2})";
inline constexpr const char* kConfig = R"({"run":{"initial_cash":1000000000},"strategy":{"name":"x"}})";
// Row 1 has the higher fitness, 0.9 against 0.5, matching `best_trial` in kLuck. Empty fields keep
// their commas so that later values stay under their titles.
inline constexpr const char* kTrials =
    "trial,a,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n"
    "0,1,0.5,,,,,,,3,,0\n"
    "1,3,0.9,,,,,,,4,,0\n";

inline Files searchFiles() {
    return {{"manifest.json", kManifest}, {"search.json", kSpec},   {"luck.json", kLuck},
            {"config.json", kConfig},     {"script.qlm", "script"}, {"trials.csv", kTrials}};
}

// `winner` counts from 0: 1 picks 10 from [5,10], as `params` repeats.
inline constexpr const char* kWalkSpec =
    R"({"method":"grid","fitness":"sharpe","scheme":"rolling","is_days":250,"oos_days":60,)"
    R"("space":[{"name":"lookback","lo":5,"hi":10,"step":5,"values":[5,10]}],"fixed":{},"n_configs":2,)"
    R"("folds":[{"is_start":"2020-01-02","is_end":"2020-12-31","oos_start":"2021-01-04","oos_end":"2021-03-31","winner":1,"params":{"lookback":10}}]})";
// The fold's dates, winner and lookback repeat kWalkSpec; `oos_return` is left empty.
inline const std::string kFolds =
    "fold,is_start,is_end,oos_start,oos_end,winner,lookback,is_fitness,oos_fitness,oos_return,oos_max_drawdown\n"
    "0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,1,10,1.1,0.3,,-0.02\n";

inline Files walkFiles() {
    // Unlike the search folder, this one has no config.json, and folds.csv takes the place of
    // trials.csv.
    Files f = {{"manifest.json", R"({"kind":"walkforward","engine_version":"1.0.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"fp","script_hash":"s"})"},
               {"search.json", kWalkSpec},
               {"luck.json", R"({"fitness":"sharpe","n_configs":2,"n_folds":1,"distinct_winners":1,"efficiency":0.4})"},
               {"script.qlm", "wf script"},
               {"folds.csv", kFolds}};
    return f;
}

}  // namespace qm::test::studyfiles
