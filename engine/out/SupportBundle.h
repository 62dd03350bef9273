#pragma once
// The support bundle of a run folder: what support needs to rerun a run on the same data, with the
// user's note and the versions, and nothing of the user's market data.
//
// A bundle holds, in this order, each only when the run folder has it as a plain file (a link, or
// anything else, is never followed or copied):
//   the recipe     manifest.json, config.json, params.json, script.qlm, portfolio.json,
//                  scripts/*.qlm, walkforward.json, assumptions.json
//   the results    summary.json, warnings.json, symbols.json (names and quantity decimals, no
//                  prices), lines.json, bootstrap.json, random.json, stress.json, capacity.json,
//                  correlation.json
//   the trades     trades.csv, only when asked for
//   a live replay  live.json, input_fills.csv, input_statement.csv (the account's fills and
//                  statement lines), when the folder is a live account's replay (it holds live.json)
// and then the files the bundle itself writes: note.txt (the note exactly as typed, when one is
// given) and versions.json ("app", "os" when given, "engine", "protocol").
//
// Never in a bundle: the bars of the data, daily.csv, fills.csv, orders.csv, events.csv,
// benchmark.csv, strategies.csv, matches.csv, or any other file not named above.
//
// JSON files are copied byte for byte unless they hold something that must not leave the
// machine: a string that is an absolute path (a path inside the run folder becomes relative to it,
// any other becomes "[path removed]"), the user's home folder inside a text (it becomes "~"), or a
// member whose name says it is a secret (password, passphrase, secret, token, api key, credential,
// auth), whose value becomes "[removed]". Such a file is written again, pretty-printed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::engine::out {

struct BundleRequest {
    std::filesystem::path dir;
    std::optional<std::filesystem::path> out;
    bool trades = false;
    std::optional<std::string> note;
    std::optional<std::string> app;
    std::optional<std::string> os;
};

// The names a bundle of `dir` would hold ("scripts/0.qlm" for a file in a subfolder). Writes
// nothing. Throws ServeError NOT_FOUND when `dir` is not a finished run folder.
std::vector<std::string> bundleContents(const BundleRequest& request);

// Writes the bundle into `request.out` (which must be absent or an empty folder; its parents are
// created) and answers the names written. The folder is filled under a temporary name beside it
// and renamed into place when complete, so it never holds half a bundle. Throws ServeError.
std::vector<std::string> writeBundle(const BundleRequest& request);

// What a JSON text becomes in a bundle of the run folder `dir`, with `home` as the user's home
// folder (empty: none): the same bytes, or the cleaned document.
std::string cleanBundleJson(const std::string& bytes, const std::filesystem::path& dir, const std::string& home);

}  // namespace qm::engine::out
