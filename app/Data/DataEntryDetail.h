#pragma once
// The scrolling pane that describes one data library entry: its name, where its data came from,
// its update lines, the grid of facts with the fingerprint, its notes, and the data-quality
// findings, loaded from the engine each time the entry (by fingerprint) is shown.
#include <QScrollArea>
#include <functional>
#include <optional>

#include "kit/Model/DataEntry.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/QualityLoad.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class QGridLayout;

namespace qm::kit {
class EngineClient;
}

namespace qm::app {

class Callout;

class DataEntryDetail : public QScrollArea {
    Q_OBJECT
public:
    DataEntryDetail(kit::DataLibrary library, kit::EngineClient& engine, QWidget* parent = nullptr);

    // Shows the entry; a new fingerprint (or another entry) loads its quality again.
    void show(const kit::DataEntry& entry);
    // When set, the header offers "Update from Source", which calls it.
    void setOnUpdate(std::function<void()> onUpdate);
    // Extra content shown after the entry's facts and before its quality findings (owned by the
    // detail; a new one replaces the old one, null removes it).
    void setAccessory(QWidget* accessory);
    QWidget* accessory() const { return accessory_; }
    const kit::QualityLoad& quality() const { return *quality_; }
    QTreeWidget* findings() const { return findings_; }
    QLabel* qualityState() const { return qualityState_; }
    // The spinner beside "Checking data quality…", and the callout of a failed load.
    QWidget* qualityChecking() const { return checking_; }
    Callout* qualityFailure() const { return failureCallout_; }

private:
    void showQuality();

    kit::DataLibrary library_;
    std::optional<kit::DataEntry> entry_;
    kit::QualityLoad* quality_ = nullptr;
    std::function<void()> onUpdate_;
    QLabel* name_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* updates_ = nullptr;
    QPushButton* update_ = nullptr;
    QWidget* notes_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QGridLayout* facts_ = nullptr;
    QWidget* factsBox_ = nullptr;
    QLabel* qualityCount_ = nullptr;
    QLabel* warnings_ = nullptr;
    QLabel* qualityState_ = nullptr;
    QWidget* checking_ = nullptr;
    Callout* failureCallout_ = nullptr;
    QTreeWidget* findings_ = nullptr;
    QWidget* accessory_ = nullptr;
};

}  // namespace qm::app
