#pragma once
// The last steps of quitting: the jobs the user chose to stop are cancelled and awaited, so their
// follow-ups remove the folders they left unfinished, and trashed scripts' tries are retired. All
// of it within a bound (5 seconds): a silent engine never keeps the application from ending.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qm::kit {

class AppModel;

class QuitSteps : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds bound{5000};

    // Starts the steps over the open projects of `app`; `done` runs once, when they end or the
    // bound has passed. With `stopJobs`, every running job is cancelled first.
    static QuitSteps* start(AppModel& app, bool stopJobs, std::function<void()> done,
                            std::chrono::milliseconds within = bound);

private:
    QuitSteps(AppModel& app, std::function<void()> done, std::chrono::milliseconds within);
    void poll();
    void end();

    AppModel& app_;
    std::function<void()> done_;
    std::chrono::steady_clock::time_point deadline_;
    std::set<std::string> stopping_;  // project keys whose cancelled jobs are awaited
    int retiring_ = 0;
    bool retireStarted_ = false;
    bool ended_ = false;
    QTimer poll_;
};

}  // namespace qm::kit
