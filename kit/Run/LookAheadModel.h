#pragma once
// One look-ahead check of a signals command: the engine runs the command on the whole data and on
// copies cut at some days (or with every later price doubled or halved) and compares the rows on
// and before each cut. The model lives on the GUI thread, keeps the command the sheet edits, and
// after each check holds exactly one of a result, a problem or cancelled. It sets no active job of
// the window: only its own sheet shows it.
#include <QObject>
#include <QUuid>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/protocol/RunProgress.h"
#include "core/results/LookAheadCheck.h"

namespace qm::kit {

class EngineClient;

class LookAheadModel : public QObject {
    Q_OBJECT
public:
    LookAheadModel(std::string run, std::string command, QObject* parent = nullptr);

    // The selected run's script name, shown under the sheet's title.
    const std::string& run() const { return run_; }
    const std::string& command() const { return command_; }
    void setCommand(std::string command);
    QUuid id() const { return id_; }

    const std::optional<core::RunProgress>& progress() const { return progress_; }
    const std::optional<core::LookAheadCheck>& result() const { return result_; }
    const std::optional<std::string>& problem() const { return problem_; }
    bool running() const { return running_; }
    bool cancelled() const { return cancelled_; }
    bool canCancel() const { return static_cast<bool>(cancelHandle_); }

    // Not running, and the command holds both "{data}" and "{out}" (exact, case-sensitive).
    bool canStart() const;
    // Sends the command as typed to `engine` with `folder` as its working folder and follows the
    // job; clears the last outcome first. Does nothing when it cannot start. Returns at once.
    void start(EngineClient& engine, const std::filesystem::path& folder);
    // Stops the check in flight, queued or running; nothing otherwise.
    void cancel();

    // The run folder whose recorded securities name the rows a check reports (by ticker).
    void setRunFolder(std::filesystem::path folder) { runFolder_ = std::move(folder); }
    // A differing cut's sentence, its security named by the ticker the run records for it, else by
    // the one the open data gives it.
    std::string cutMessage(const core::LookAheadCheck::Cut& cut) const;

    // An error's sentence with its first character in upper case.
    static std::string problemText(const std::string& message);

signals:
    void changed();

private:
    // Names the securities by the open data's tickers, then holds the result and finishes.
    void nameFromOpenData(EngineClient& engine, std::set<int64_t> ids, std::optional<core::LookAheadCheck> result);

    const std::string run_;
    std::string command_;
    const QUuid id_ = QUuid::createUuid();
    std::optional<core::RunProgress> progress_;
    std::optional<core::LookAheadCheck> result_;
    std::filesystem::path runFolder_;
    std::map<int64_t, std::string> tickers_;  // by security id, for the result's rows
    std::optional<std::string> problem_;
    bool running_ = false;
    bool cancelled_ = false;
    std::function<void()> cancelHandle_;
};

}  // namespace qm::kit
