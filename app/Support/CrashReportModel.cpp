/*
 * Turns a crash report into a zip and hands it to a file the user picks or to mail. Both ways go
 * through workOnZip(), which leaves the working state on when it succeeds, so the caller turns it
 * off after the hand-over. A failure sets the problem text and doesn't call finished_, so the
 * offer stays open for another try; success or declining calls it.
 */
#include "app/Support/CrashReportModel.h"

#include <QDateTime>
#include <QLocale>
#include <system_error>

#include "app/Support/Desktop.h"
#include "app/Support/SupportDelivery.h"
#include "kit/Design/DateText.h"
#include "kit/Support/CrashReports.h"
#include "kit/Support/SupportFolders.h"
#include "kit/Support/SupportZip.h"

namespace qm::app {

namespace fs = std::filesystem;

// Sets the desktop's mail, file display and working root as defaults. chooseSave isn't set here,
// and save() answers false until it is.
CrashReportModel::CrashReportModel(kit::CrashReport report, std::function<void()> finished, QObject* parent)
    : QObject(parent), report_(std::move(report)), finished_(std::move(finished)) {
    mail = SupportDelivery::mailWithXdg;
    showInFiles = [](const fs::path& file) { Desktop::showInFiles(file); };
    workRoot = kit::SupportFolders::root();
}

QString CrashReportModel::headline(const kit::CrashReport& report) {
    // Month and day in the locale's own order and abbreviations ("Jan 31", "31. Jan.").
    const QString day = QString::fromStdString(
        kit::DateText::tick(kit::DateText::local(report.date).day, kit::DateText::Tick::day));
    // A date that ends in an abbreviation's point ends the sentence with it.
    const QString end = day.endsWith(QChar('.')) ? QString() : QStringLiteral(".");
    return kit::CrashReports::appCrashed(report) ? QStringLiteral("Quillmar quit unexpectedly on ") + day + end
                                                 : QStringLiteral("Quillmar\u2019s engine stopped unexpectedly on ") + day + end;
}

void CrashReportModel::setWorking(bool on) {
    // Setting the same state again emits nothing, unlike setProblem(), which emits each time.
    if (on == working_) return;
    working_ = on;
    emit changed();
}

void CrashReportModel::setProblem(std::string p) {
    problem_ = std::move(p);
    emit changed();
}

fs::path CrashReportModel::makeZip(const kit::SupportPlatform& platform) {
    const fs::path work = kit::SupportFolders::make("quillmar-crash-", workRoot);
    std::string name = kit::CrashReports::zipName(report_);
    // Drops the four characters of the extension: "report.zip" is packed from a folder "report"
    // beside it.
    const fs::path folder = work / name.substr(0, name.size() - 4);
    try {
        kit::CrashReports::write(report_, platform, folder);
        kit::SupportZip::zip(folder, work / name);
    } catch (...) {
        // With an error code the cleanup can't throw, so the exception that reaches the caller is
        // the one that stopped the zip.
        std::error_code ec;
        fs::remove_all(work, ec);
        throw;
    }
    std::error_code ec;
    // Only the zip is kept. A folder that can't be removed is no failure, since the zip is already
    // made.
    fs::remove_all(folder, ec);
    return work / name;
}

std::optional<fs::path> CrashReportModel::workOnZip() {
    setWorking(true);
    try {
        return makeZip(kit::SupportPlatform::current());
    } catch (const std::exception& e) {
        setWorking(false);
        setProblem(e.what());
        return std::nullopt;
    }
}

bool CrashReportModel::save() {
    if (!chooseSave) return false;
    // The target is asked for before any work, so cancelling leaves no files and no change of
    // state.
    auto target = chooseSave(QStringLiteral("Save Crash Report"),
                             QStringLiteral("Send this file to support. It holds no scripts, data or results."),
                             QString::fromStdString(kit::CrashReports::zipName(report_)));
    if (!target) return false;
    const std::optional<fs::path> made = workOnZip();
    if (!made) return false;
    const fs::path& zip = *made;
    const auto failed = saveAndClear(zip, *target);
    setWorking(false);
    if (failed) {
        setProblem(*failed);
        return false;
    }
    if (showInFiles) showInFiles(*target);
    if (finished_) finished_();
    return true;
}

bool CrashReportModel::email() {
    const std::optional<fs::path> made = workOnZip();
    if (!made) return false;
    const fs::path& zip = *made;
    const QString body = headline(report_) + QStringLiteral(" The crash report is attached. What I was doing:\n\n");
    // An empty mail function counts as not sent. The zip isn't deleted here, so a mail program
    // that reads it later still finds it.
    const bool sent = mail && mail(SupportDelivery::supportAddress(), QStringLiteral("Quillmar: a crash report"), body, zip);
    setWorking(false);
    if (!sent) {
        setProblem(notMailed(zip));
        return false;
    }
    if (finished_) finished_();
    return true;
}

void CrashReportModel::decline() {
    if (finished_) finished_();
}

}  // namespace qm::app
