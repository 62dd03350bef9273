#pragma once
// A long engine job handed to its caller at once: the future of its typed result and its
// progress. cancel() stops it: a queued job is dropped before it reaches the engine, a running
// one is sent "cancel"; either way the future ends cancelled (unless the result came first).
#include <QFuture>
#include <memory>

#include "kit/Engine/JobProgress.h"

namespace qm::kit {

template <class T>
struct JobHandle {
    QFuture<T> task;
    std::shared_ptr<JobProgress> progress;

    void cancel() { task.cancel(); }
};

}  // namespace qm::kit
