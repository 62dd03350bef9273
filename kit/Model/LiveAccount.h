#pragma once
// One live account of a project: a folder in the project's "live" that the engine made and
// writes ("live.json", "tracking.json", the "replay" and "backtest" run folders).
#include <filesystem>
#include <string>

namespace qm::kit {

struct LiveAccountEntry {
    std::filesystem::path url;  // the account's folder
    std::string name;           // the name it shows

    std::string id() const { return url.filename().string(); }
    std::filesystem::path replay() const { return url / "replay"; }
    std::filesystem::path backtest() const { return url / "backtest"; }
    std::filesystem::path trackingURL() const { return url / "tracking.json"; }
    // The replay's "manifest.json" exists (it is not opened).
    bool hasReplay() const;

    friend bool operator==(const LiveAccountEntry&, const LiveAccountEntry&) = default;
};

// The folder name for an account named `name`: lower case, every character that is neither a
// letter nor a number turned into "-", runs of "-" joined and trimmed; "live" when empty.
std::string liveAccountFolderBase(const std::string& name);

}  // namespace qm::kit
