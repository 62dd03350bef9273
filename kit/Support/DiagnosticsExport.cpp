/*
 * Builds the diagnostics zip of one data entry as a chain of asynchronous steps. `write` has the
 * engine open the entry's store, then asks for the diagnostics, and once both have answered
 * collects the files in a work folder, zips them and removes the folder. The steps share one
 * promise, whose future the caller holds; a standard exception in either callback's try block ends
 * it through `fail`.
 */
#include "kit/Support/DiagnosticsExport.h"

#include <QFutureWatcher>
#include <QPromise>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Support/SupportFolders.h"
#include "kit/Support/SupportZip.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// Runs `then` with the finished future on `context`'s thread.
template <class T, class F>
void diagnosticsThen(QFuture<T> future, QObject* context, F then) {
    // The watcher is a child of `context`: if `context` is destroyed first, the watcher goes too
    // and `then` doesn't run.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        then(watcher->future());
        watcher->deleteLater();
    });
    // Set only after connecting, so that the signal of a future that has already finished isn't
    // missed.
    watcher->setFuture(future);
}

void diagnosticsWriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("Couldn\u2019t write \u201C" + file.filename().string() + "\u201D.");
}

}  // namespace

std::string DiagnosticsExport::zipName(const DataEntry& entry) { return "Quillmar diagnostics " + entry.name + ".zip"; }

std::string DiagnosticsExport::document(const SupportPlatform& platform, const core::Json& data, const DataEntry& entry) {
    core::Json doc = core::Json::object();
    doc["app"] = platform.app;
    doc["data"] = data;
    doc["entry"] = entry.toJson();
    doc["os"] = platform.os;
    std::string text = doc.dump(2);  // object keys come out sorted
    // "/" only occurs inside strings in JSON text.
    std::string escaped;
    escaped.reserve(text.size());
    // "a/b" becomes "a\/b", which JSON parsers read back as "a/b".
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

QFuture<void> DiagnosticsExport::write(DataLibraryModel& model, const DataEntry& entry, const fs::path& to,
                                       const SupportPlatform& platform) {
    // QPromise can't be copied; the shared pointer lets `fail` and both callbacks hold the same
    // one.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> answer = promise->future();
    auto fail = [promise](const std::exception& e) {
        // Rewrapping leaves callers one exception type with the same text. An exception alone
        // doesn't finish the future, so finish() must follow.
        promise->setException(std::make_exception_ptr(std::runtime_error(e.what())));
        promise->finish();
    };
    EngineClient& engine = model.engine();
    const QString store = QString::fromStdString(model.library().store(entry).string());
    const std::optional<fs::path> log = model.logFile();
    diagnosticsThen(engine.ensureOpen(store, entry.fingerprint), &model,
                    [promise, fail, &engine, &model, entry, to, platform, log](QFuture<core::OpenInfo> opened) {
        try {
            // The future has already finished, so this doesn't block; it rethrows a stored
            // exception inside the try.
            opened.waitForFinished();
        } catch (const std::exception& e) {
            return fail(e);
        }
        diagnosticsThen(engine.diagnostics(), &model,
                        [promise, fail, entry, to, platform, log](QFuture<core::JSONValue> answered) {
            fs::path work;
            try {
                answered.waitForFinished();
                // A cancelled future can finish with neither result nor exception, and result()
                // would then have nothing to return.
                if (answered.resultCount() == 0) throw std::runtime_error("The diagnostics were stopped.");
                const std::string text = document(platform, answered.result().json(), entry);
                work = SupportFolders::make("quillmar-diagnostics-");
                const fs::path folder = work / to.stem();
                fs::create_directories(folder);
                diagnosticsWriteFile(folder / "diagnostics.json", text);
                if (log) diagnosticsWriteFile(folder / "engine.log", SupportZip::tail(*log, logLines));
                SupportZip::zip(folder, to);
            } catch (const std::exception& e) {
                std::error_code ec;
                // `work` is still empty if `document` or `make` threw. The error_code overload
                // keeps a failed clean-up from replacing the error being reported.
                if (!work.empty()) fs::remove_all(work, ec);
                return fail(e);
            }
            std::error_code ec;
            // Removed before finish(), so the work folder is dealt with by the time the caller
            // hears of success; failing to remove it doesn't fail the export.
            fs::remove_all(work, ec);
            promise->finish();
        });
    });
    return answer;
}

}  // namespace qm::kit
