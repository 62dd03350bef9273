#pragma once
// Joins the desktop's application-level events to the model: items handed over from outside,
// clicks on notices, held until a welcome or project window has been shown.
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "kit/Support/JobNotice.h"

namespace qm::app {

class QuillmarApp;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    // A welcome or project window has been shown: held items and a held notice are handled now.
    void attach(QuillmarApp& app);
    bool isAttached() const { return app_ != nullptr; }

    // Items opened from outside, in order.
    void take(const std::vector<std::filesystem::path>& items);
    // A clicked notice: its project window opened, the job shown in it.
    void show(const kit::NoticeTarget& target);
    void showPendingNotice();

    // How a clicked notice's project is found: its folder, or the project's load error
    // (AppModel::projectFolder).
    std::function<std::filesystem::path(const std::filesystem::path&)> projectFolder;

    const std::vector<std::filesystem::path>& pendingOpened() const { return pendingOpened_; }
    const std::optional<kit::NoticeTarget>& pendingNotice() const { return pendingNotice_; }

private:
    QuillmarApp* app_ = nullptr;
    std::optional<kit::NoticeTarget> pendingNotice_;
    std::vector<std::filesystem::path> pendingOpened_;
};

}  // namespace qm::app
