#pragma once
// One line of what changed from the compared run to the shown one — params, settings, script lines,
// other data — asked of the engine in the background and kept in the application's cache. As a
// button it opens the detail: every changed param and setting and the script's changed lines.
#include <QWidget>
#include <filesystem>

#include "kit/Results/GuardedLoad.h"
#include "core/results/RunChanges.h"

class QFrame;
class QLabel;
class QToolButton;

namespace qm::kit {
class EngineClient;
}

namespace qm::app {

class ComparedChangesLine : public QWidget {
    Q_OBJECT
public:
    ComparedChangesLine(kit::EngineClient* engine, std::filesystem::path from, int fromNumber,
                        std::filesystem::path to, int toNumber, QWidget* parent = nullptr);

    // The line shown: empty while loading or when nothing differs.
    QString text() const;
    bool isButton() const;
    // Opens the detail (as a click on the line does); null without changes.
    QFrame* showDetail();

private:
    void present();
    std::filesystem::path from_, to_;
    int fromNumber_, toNumber_;
    kit::GuardedLoad<core::RunChanges> load_;
    std::optional<core::RunChanges> changes_;
    QLabel* note_ = nullptr;
    QToolButton* button_ = nullptr;
    QFrame* detail_ = nullptr;
};

}  // namespace qm::app
