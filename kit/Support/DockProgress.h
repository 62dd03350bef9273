#pragma once
// The progress of the jobs of every project window, as the launcher, the tray and the window
// titles show it: the job furthest behind among those that have run for 1.5 seconds and have a
// known fraction, rounded to hundredths so that a job causes at most about a hundred updates.
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>
#include <optional>

#include "core/protocol/RunProgress.h"

namespace qm::kit {

class DockProgress : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::milliseconds showAfter{1500};

    explicit DockProgress(QObject* parent = nullptr);
    static DockProgress& shared();

    // A progress event of the job writing `folder`, started at `started`.
    void report(const std::filesystem::path& folder, Clock::time_point started, const core::RunProgress& progress);
    // The job has ended, however it ended.
    void finish(const std::filesystem::path& folder);

    // The value shown for all jobs (0 to 1, in hundredths), none while nothing shows.
    std::optional<double> shown() const { return shown_; }
    // The value shown for one job by the same rules, none while it shows nothing.
    std::optional<double> shown(const std::filesystem::path& folder) const;
    int runningJobs() const { return static_cast<int>(jobs_.size()); }

    // Measured stages give done / total (0 when total is below 1); others keep the last fraction.
    static bool isMeasured(core::RunPhase phase);
    // 0 for m <= 0, else min(m, 1) rounded to hundredths, halves away from zero.
    static double rounded(double m);

    void setClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

signals:
    void shownChanged(std::optional<double> value);
    void jobShownChanged(const std::filesystem::path& folder, std::optional<double> value);
    void runningJobsChanged(int count);

private:
    struct Job {
        std::filesystem::path folder;
        Clock::time_point started;
        std::optional<double> fraction;
        std::optional<double> shown;
    };
    std::optional<double> valueOf(const Job& job, Clock::time_point now) const;
    // The job writing `folder`, found by its text (a few jobs at most run at once).
    Job* find(const std::filesystem::path& folder);
    void refresh(Job* changed);

    std::vector<Job> jobs_;
    std::optional<double> shown_;
    std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
};

}  // namespace qm::kit
