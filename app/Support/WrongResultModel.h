#pragma once
// A report of a run (or a live account's replay) whose result looks wrong: the engine's support
// bundle of the folder with the user's note and the versions, packed into one zip that the user
// saves or hands to the mail program. The working folder is private (0700, in the user's cache)
// and removed once the zip is saved; one handed to mail stays until the next start's clean-up.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/RunEntry.h"
#include "app/Support/SupportDelivery.h"
#include "kit/Support/SupportPlatform.h"

namespace qm::kit {
class EngineClient;
}

namespace qm::app {

class WrongResultModel : public QObject, public ReportHandOff {
    Q_OBJECT
public:
    WrongResultModel(kit::RunEntry run, kit::EngineClient& engine, bool live, QObject* parent = nullptr);

    const kit::RunEntry& run() const { return run_; }
    bool live() const { return live_; }
    const std::string& note() const { return note_; }
    void setNote(std::string note);
    bool includesTrades() const { return includesTrades_; }
    void setIncludesTrades(bool on);
    const std::vector<std::string>& files() const { return files_; }
    const std::optional<std::string>& problem() const { return problem_; }
    bool working() const { return working_; }

    // "Quillmar report <script> <yyyy-mm-dd hh.mm>.zip", or with the account's name ("/" and ":" as "-").
    std::string zipName() const;
    // Lists what the bundle would hold with the current toggle; a newer listing supersedes it.
    void loadContents();
    // Makes the report in a new private working folder; returns the zip (synchronous for the
    // caller: the engine is awaited with the event loop running). Throws the user's sentence.
    std::filesystem::path makeZip(const kit::SupportPlatform& platform);
    // Asks where, makes the zip, moves it there (over an existing file only once whole), shows
    // it in Files; true when saved.
    bool save();
    // Makes the zip and hands it to the mail program; when none takes it, shows the zip in Files
    // and says so. True when mail took it.
    bool email();

    // The save dialog's message.
    QString saveMessage() const;
    // "Quillmar: a wrong result in <script>".
    QString mailSubject() const;
    // The note, or "The report is attached." when it is empty.
    QString mailBody() const;

    // How the windows name what is reported ("Run 3 of momentum", an account's name); the
    // script's name when not set. A failure that the folder has gone names it so.
    std::string name;

signals:
    void changed();

private:
    void setProblem(std::optional<std::string> p);
    // The sentence for a failed listing, bundle or zip: the run named, not its folder, when the
    // folder has gone from under the sheet; the error's own message otherwise.
    std::string problemFor(const std::exception& e) const;

    const kit::RunEntry run_;
    kit::EngineClient& engine_;
    const bool live_;
    std::string note_;
    bool includesTrades_ = false;
    std::vector<std::string> files_;
    std::optional<std::string> problem_;
    bool working_ = false;
    int listing_ = 0;
};

}  // namespace qm::app
