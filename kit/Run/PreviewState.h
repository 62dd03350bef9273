#pragma once
// A project window's automatic preview: the latest preview, the pending debounce and the preview
// job now running.
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>
#include <string>

#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct Preview {
    std::string script;             // relative path of the previewed script
    std::optional<RunEntry> entry;  // the preview's run once one has finished
    bool running = false;
    std::optional<std::string> failure;

    friend bool operator==(const Preview&, const Preview&) = default;
};

class PreviewState : public QObject {
    Q_OBJECT
public:
    struct Job {
        QUuid token;
        std::function<void()> cancel;
    };

    explicit PreviewState(QObject* parent = nullptr) : QObject(parent) {
        timer.setSingleShot(true);
    }

    const std::optional<Preview>& latest() const { return latest_; }
    void setLatest(std::optional<Preview> preview) {
        if (preview == latest_) return;
        latest_ = std::move(preview);
        emit changed();
    }

    // The pending debounce (single shot); `timerScript` is the script it will preview.
    QTimer timer;
    std::string timerScript;
    // The preview job now running.
    std::optional<Job> job;

signals:
    void changed();

private:
    std::optional<Preview> latest_;
};

}  // namespace qm::kit
