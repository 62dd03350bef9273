#pragma once
// The offer of a crash report found at start: saved as a zip or handed to mail, or declined. Each
// save or mail builds the zip in a new private working folder (0700, in the user's cache); a saved
// one's folder is removed at once, a mailed one's at a later start.
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kit/App/CrashOffer.h"
#include "app/Support/SupportDelivery.h"
#include "kit/Support/SupportPlatform.h"

namespace qm::app {

class CrashReportModel : public QObject, public ReportHandOff {
    Q_OBJECT
public:
    // `finished` is called once the report was saved, handed to mail or declined.
    CrashReportModel(kit::CrashReport report, std::function<void()> finished, QObject* parent = nullptr);

    const kit::CrashReport& report() const { return report_; }
    const std::optional<std::string>& problem() const { return problem_; }
    bool working() const { return working_; }

    // "Quillmar quit unexpectedly on Jan 31." or "Quillmar’s engine stopped unexpectedly on Jan 31."
    static QString headline(const kit::CrashReport& report);
    std::filesystem::path makeZip(const kit::SupportPlatform& platform);
    bool save();
    bool email();
    // Don't Send: stops offering this report.
    void decline();

signals:
    void changed();

private:
    void setWorking(bool on);
    // Starts working and makes the zip; on failure stops and shows the problem, answering none.
    std::optional<std::filesystem::path> workOnZip();
    void setProblem(std::string p);

    const kit::CrashReport report_;
    std::function<void()> finished_;
    std::optional<std::string> problem_;
    bool working_ = false;
};

}  // namespace qm::app
