// Opening the project's data, the benchmark in it, what a job takes of it and how far it lies
// behind today.
#include "kit/Model/ProjectData.h"

#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Model/DataBehind.h"
#include "kit/Model/LockboxStatus.h"

namespace qm::kit {

ProjectData::ProjectData(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent), engine_(engine), file_(reads.file), library_(reads.library), asks_(std::move(asks)) {}

// ---- Opening ----

void ProjectData::dataLibraryChanged() {
    notify("dataNames");
    if (!file_.data) return;
    if (library_.entry(*file_.data).has_value() != dataEntry().has_value()) openProjectData();
}

QFuture<void> ProjectData::openProjectData() {
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> answer = waiter->future();
    ++openGeneration_;
    openWaiters_.push_back(waiter);
    if (!openRunning_) runOpenStep();
    return answer;
}

// One opening at a time, for the latest call: calls made while one is under way wait for it and
// are then served together by one opening of the project's data as it is by then.
void ProjectData::runOpenStep() {
    if (openWaiters_.empty()) {
        openRunning_ = false;
        return;
    }
    openRunning_ = true;
    auto waiters = std::move(openWaiters_);
    openWaiters_.clear();
    const uint64_t generation = openGeneration_;
    auto finishAll = [this, waiters] {
        for (const auto& w : waiters) w->finish();
        runOpenStep();
    };

    setDataProblem(std::nullopt);
    asks_.setLockboxRefused(std::nullopt);
    if (!file_.data) {
        setDataEntry(std::nullopt);
        setOpenData(std::nullopt);
        setDataProblem(std::string("Choose the data this project runs on."));
        return finishAll();
    }
    const std::string name = *file_.data;
    auto entry = library_.entry(name);
    if (!entry) {
        setDataEntry(std::nullopt);
        setOpenData(std::nullopt);
        // An entry whose description is damaged says so, and what can be done.
        if (auto damaged = library_.damaged(name))
            setDataProblem(damaged->problem + " " + damaged->advice);
        else
            setDataProblem("The data \u201c" + name + "\u201d is not in the data library.");
        return finishAll();
    }
    setDataEntry(entry);
    std::optional<core::LockboxRequest> lockbox;
    if (auto status = LockboxStatus::of(file_.lockbox, asks_.lockboxLog())) lockbox = status->request();
    const QString store = QString::fromStdString(library_.store(name).string());
    whenDone(engine_.ensureOpen(store, lockbox, entry->fingerprint),
             [this, generation, name, finishAll](QFuture<core::OpenInfo> opened) {
                 // A reply to an older call than the latest never writes.
                 if (generation == openGeneration_) {
                     try {
                         opened.waitForFinished();
                         if (opened.resultCount() == 0) throw EngineError::stopped();
                         // The benchmark's ticker is looked up in the data before the data counts
                         // as open, so that no job takes a benchmark id of other data to it.
                         const core::OpenInfo info = opened.result();
                         whenDone(benchmarkIn(info.fingerprint),
                                  [this, generation, info, name, finishAll](QFuture<std::optional<BenchmarkInData>> found) {
                                      if (generation == openGeneration_) {
                                          setBenchmarkInData(found.resultCount() > 0 ? found.result() : std::nullopt);
                                          openDataName_ = name;
                                          setOpenData(info);
                                          asks_.dataOpened();
                                      }
                                      finishAll();
                                  });
                         return;
                     } catch (const std::exception& e) {
                         setOpenData(std::nullopt);
                         setDataProblem(std::string(e.what()));
                         auto status = LockboxStatus::of(file_.lockbox, asks_.lockboxLog());
                         auto* engineError = dynamic_cast<const EngineError*>(&e);
                         if (status && status->state == core::LockboxState::sealed && engineError &&
                             engineError->kind() == EngineError::Kind::failure && engineError->code() &&
                             engineError->code()->rawValue == "BAD_REQUEST")
                             asks_.setLockboxRefused(std::string(e.what()));
                     }
                 }
                 finishAll();
             });
}

QFuture<void> ProjectData::useData(const std::string& name) {
    ProjectFile copy = file_;
    copy.data = name;
    if (copy != file_) asks_.writeProjectFile(copy);  // throws: nothing else changes
    return openProjectData();
}

void ProjectData::dataChanged(const std::string& name) {
    if (file_.data && *file_.data == name) openProjectData();
}

// ---- The benchmark in the open data ----

QFuture<std::optional<BenchmarkInData>> ProjectData::benchmarkIn(const std::string& fingerprint) {
    using Result = std::optional<BenchmarkInData>;
    const auto ticker = file_.benchmarkTickerNow();
    if (!ticker) return QtFuture::makeReadyFuture(Result());
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> answer = promise->future();
    whenDone(engine_.resolve({*ticker}), [promise, fingerprint, ticker = *ticker](QFuture<core::TickerResolution> reply) {
        Result found;
        try {
            reply.waitForFinished();
            if (reply.resultCount() > 0) found = BenchmarkInData::of(fingerprint, ticker, reply.result());
        } catch (...) {
            // Not looked up: jobs go without the benchmark until it is (BenchmarkInData::applied).
        }
        promise->addResult(found);
        promise->finish();
    });
    return answer;
}

QFuture<void> ProjectData::lookUpBenchmarkInData() {
    const auto ticker = file_.benchmarkTickerNow();
    if (!openData_ || !ticker || (benchmarkInData_ && benchmarkInData_->answers(openData_->fingerprint, *ticker)))
        return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // Only the latest look-up lands, and only while the data and the ticker are still the ones
    // it was made for.
    const uint64_t lookup = ++benchmarkInDataLookups_;
    const std::string fingerprint = openData_->fingerprint;
    whenDone(benchmarkIn(fingerprint), [this, done, lookup, fingerprint, ticker = *ticker](
                                           QFuture<std::optional<BenchmarkInData>> found) {
        if (lookup == benchmarkInDataLookups_ && openData_ && openData_->fingerprint == fingerprint &&
            file_.benchmarkTickerNow() == ticker && found.resultCount() > 0 && found.result())
            setBenchmarkInData(found.result());
        done->finish();
    });
    return answer;
}

// ---- What a job takes ----

std::optional<JobData> ProjectData::jobData() const {
    if (!openData_) return std::nullopt;
    return JobData::of(*openData_);
}

std::optional<std::string> ProjectData::jobDataName() const {
    if (openData_ && openDataName_) return openDataName_;
    return file_.data;
}

core::RunSettings ProjectData::jobSettings(const core::RunSettings& settings) const {
    // Only the project's own benchmark was chosen by the ticker the file keeps.
    const auto ticker = settings.benchmark == file_.run.benchmark ? file_.benchmarkTickerNow() : std::nullopt;
    return BenchmarkInData::applied(settings, ticker, benchmarkInData_, openData_ ? openData_->fingerprint : std::string());
}

// ---- Data age ----

std::optional<std::string> ProjectData::dataBehind() const {
    return DataBehind::sentence(openData_, LockboxStatus::of(file_.lockbox, asks_.lockboxLog()), dataEntry_,
                                DataBehind::today());
}

}  // namespace qm::kit
