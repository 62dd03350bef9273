#pragma once
// The progress events of one engine job, in the order the engine sent them. Every event is kept
// (none is dropped however slowly it is read) and announced with progressed(); ended() comes once,
// when the job has ended, whatever its outcome. Lives on the engine client's thread.
#include <QObject>
#include <vector>

#include "core/protocol/RunProgress.h"

Q_DECLARE_METATYPE(qm::core::RunProgress)

namespace qm::kit {

class JobProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<core::RunProgress>& received() const { return received_; }
    bool isEnded() const { return ended_; }

    // Called by the engine client.
    void push(const core::RunProgress& event) {
        if (ended_) return;
        received_.push_back(event);
        emit progressed(event);
    }
    void end() {
        if (ended_) return;
        ended_ = true;
        emit ended();
    }

signals:
    void progressed(const qm::core::RunProgress& event);
    void ended();

private:
    std::vector<core::RunProgress> received_;
    bool ended_ = false;
};

}  // namespace qm::kit
