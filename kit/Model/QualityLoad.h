#pragma once
// Loads the data-quality report of a library entry's store through an engine: opens the store
// (checking its fingerprint), then asks for the report. Starting a new load (say after the entry's
// fingerprint changed) cancels the one under way, and only the newest load writes its outcome.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>

#include "core/messages/QualityReport.h"

namespace qm::kit {

class EngineClient;

class QualityLoad : public QObject {
    Q_OBJECT
public:
    explicit QualityLoad(EngineClient& engine, QObject* parent = nullptr) : QObject(parent), engine_(engine) {}

    // Back to loading; the report of `store` (which must hold `fingerprint`) or the failure follows.
    // The future ends when this load has ended, whether it wrote its outcome or not.
    QFuture<void> load(const std::filesystem::path& store, const std::string& fingerprint);
    void cancel();

    bool loading() const { return !quality_ && !failure_; }
    const std::optional<core::QualityReport>& quality() const { return quality_; }
    // The failure's sentence: first letter upper-cased, a full stop added when it has none.
    const std::optional<std::string>& failure() const { return failure_; }
    static std::string sentence(std::string text);

signals:
    void changed();

private:
    EngineClient& engine_;
    std::optional<core::QualityReport> quality_;
    std::optional<std::string> failure_;
    uint64_t generation_ = 0;
    QFuture<void> running_;
};

}  // namespace qm::kit
