/*
 * Packs the engine's support bundle of one run into a zip and hands it to a file or a mail
 * program, while keeping the state a sheet shows: note, trade toggle, file list, problem and
 * whether it is working. Changes to that state are announced through one signal, changed(), on
 * which a view reads everything again. Saving and mailing both go through makeZip(), which gives
 * each report a fresh working folder; they differ in what becomes of that folder afterwards.
 */
#include "app/Support/WrongResultModel.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <system_error>

#include "app/Support/Desktop.h"
#include "app/Support/SupportDelivery.h"
#include "kit/App/BuildInfo.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/RunExportName.h"
#include "kit/Support/SupportFolders.h"
#include "kit/Support/SupportZip.h"

namespace qm::app {

namespace fs = std::filesystem;

namespace {

// The search resumes behind the inserted text, so a replacement that contains `what` isn't
// replaced again: "a/b/c" with "/" and "-" gives "a-b-c". `what` must not be empty, or the loop
// wouldn't end.
std::string reportReplaced(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
    return s;
}

}  // namespace

// Mail, Files and the work root get their desktop defaults here and can be replaced before use.
// The save chooser stays unset, and save() answers false until someone sets it.
WrongResultModel::WrongResultModel(kit::RunEntry run, kit::EngineClient& engine, bool live, QObject* parent)
    : QObject(parent), run_(std::move(run)), engine_(engine), live_(live) {
    mail = SupportDelivery::mailWithXdg;
    showInFiles = [](const fs::path& file) { Desktop::showInFiles(file); };
    workRoot = kit::SupportFolders::root();
}

void WrongResultModel::setNote(std::string note) {
    if (note == note_) return;
    note_ = std::move(note);
    emit changed();
}

void WrongResultModel::setIncludesTrades(bool on) {
    if (on == includesTrades_) return;
    includesTrades_ = on;
    emit changed();
}

void WrongResultModel::setProblem(std::optional<std::string> p) {
    if (p == problem_) return;
    problem_ = std::move(p);
    emit changed();
}

// Three things must hold for the "no longer in the project" sentence: the error came from the
// engine, its code is notFound, and the run's manifest.json can't be found. Otherwise the error's
// own text is kept, so a notFound about something else isn't blamed on the folder.
std::string WrongResultModel::problemFor(const std::exception& e) const {
    const auto* engine = dynamic_cast<const kit::EngineError*>(&e);
    std::error_code ec;
    const bool gone = !fs::exists(run_.url / "manifest.json", ec);
    if (!engine || engine->code() != core::EngineErrorCode::notFound || !gone) return e.what();
    const std::string who = name.empty() ? run_.script : name;
    return (live_ ? "The replay of " + who : who) + " is no longer in the project: its folder was moved or deleted.";
}

std::string WrongResultModel::zipName() const {
    if (live_) return "Quillmar report " + reportReplaced(reportReplaced(run_.script, "/", "-"), ":", "-") + ".zip";
    return "Quillmar report " + reportReplaced(kit::RunExportName::report(run_), ".html", "") + ".zip";
}

QString WrongResultModel::saveMessage() const {
    return includesTrades_ ? QStringLiteral("Send this file to support. Its trade list holds prices from your data.")
                           : QStringLiteral("Send this file to support. It holds none of your data\u2019s bars.");
}

QString WrongResultModel::mailSubject() const {
    return QStringLiteral("Quillmar: a wrong result in ") + QString::fromStdString(run_.script);
}

QString WrongResultModel::mailBody() const {
    return note_.empty() ? QStringLiteral("The report is attached.") : QString::fromStdString(note_);
}

// Each call takes the next serial, and an answer counts only while its serial is the latest. If
// the toggle is flipped twice quickly, listings 1 and 2 are under way; when 1 finishes, `listing_`
// is already 2 and its files are dropped.
void WrongResultModel::loadContents() {
    const int serial = ++listing_;
    auto listing = engine_.bundleContents(QString::fromStdString(run_.url.string()), includesTrades_);
    auto* watcher = new QFutureWatcher<core::BundleFiles>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        QFuture<core::BundleFiles> f = watcher->future();
        watcher->deleteLater();
        if (serial != listing_) return;  // a newer listing is on its way
        try {
            // Rethrows what the engine's side stored in the future, which brings a failure to the
            // catch below.
            f.waitForFinished();
            // A cancelled future finishes without a result, and result() may not be called on it.
            if (f.resultCount() == 0) {
                setProblem("The list of the report\u2019s files was stopped.");
                return;
            }
            files_ = f.result().files;
            // Cleared directly rather than through setProblem(), so the new files and the cleared
            // problem are announced by one signal.
            problem_.reset();
            emit changed();
        } catch (const std::exception& e) {
            setProblem(problemFor(e));
        }
    });
    watcher->setFuture(listing);
}

fs::path WrongResultModel::makeZip(const kit::SupportPlatform& platform) {
    working_ = true;
    emit changed();
    // A guard object, so that `working_` falls back and the view is told on a normal return as
    // well as on a throw.
    struct Done {
        WrongResultModel* m;
        ~Done() {
            m->working_ = false;
            emit m->changed();
        }
    } done{this};
    const fs::path work = kit::SupportFolders::make("quillmar-report-", workRoot);
    std::string base = reportReplaced(zipName(), ".zip", "");
    const fs::path bundle = work / base;
    auto written = engine_.bundle(QString::fromStdString(run_.url.string()), QString::fromStdString(bundle.string()),
                                  includesTrades_, note_, platform.app, platform.os);
    // A local event loop keeps the windows painting while the engine writes. It is skipped when
    // the future has already finished.
    QEventLoop loop;
    QFutureWatcher<core::BundleFiles> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(written);
    if (!written.isFinished()) loop.exec();
    std::error_code ec;
    try {
        written.waitForFinished();
        if (written.resultCount() == 0) throw std::runtime_error("The report was stopped.");
        const fs::path zip = work / zipName();
        kit::SupportZip::zip(bundle, zip);
        // Once zipped, the unpacked bundle goes, leaving the zip alone in its folder;
        // saveAndClear() later removes that folder whole.
        fs::remove_all(bundle, ec);
        return zip;
    } catch (...) {
        // On failure the entire working folder goes, and the error travels on for save() or
        // email() to put into words.
        fs::remove_all(work, ec);
        throw;
    }
}

bool WrongResultModel::save() {
    if (!chooseSave) return false;
    // The place is asked for before the zip is made, so cancelling costs no engine work and leaves
    // no problem behind.
    auto target = chooseSave(QStringLiteral("Save Report"), saveMessage(), QString::fromStdString(zipName()));
    if (!target) return false;
    fs::path zip;
    try {
        zip = makeZip(kit::SupportPlatform::current());
    } catch (const std::exception& e) {
        setProblem(problemFor(e));
        return false;
    }
    const auto failed = saveAndClear(zip, *target);
    if (failed) {
        setProblem(*failed);
        return false;
    }
    if (showInFiles) showInFiles(*target);
    return true;
}

// Unlike save(), this leaves the working folder in place on both outcomes: the mail program may
// still have to read the attachment, or the user has to attach it from Files.
bool WrongResultModel::email() {
    fs::path zip;
    try {
        zip = makeZip(kit::SupportPlatform::current());
    } catch (const std::exception& e) {
        setProblem(problemFor(e));
        return false;
    }
    const QString to = SupportDelivery::supportAddress();
    if (mail && mail(to, mailSubject(), mailBody(), zip)) return true;
    setProblem(notMailed(zip));
    return false;
}

}  // namespace qm::app
