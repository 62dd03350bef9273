#pragma once
#include <QWidget>
#include <vector>

#include "kit/Model/RunTab.h"

class QComboBox;
class QToolButton;

namespace qm::app {

class ChoiceButtons;

// The control that chooses a run's tab: titles when they fit, else symbols, else a pop-up menu,
// chosen from the size hints at each resize.
class RunTabPicker : public QWidget {
    Q_OBJECT
public:
    enum class Mode { titles, symbols, menu };
    explicit RunTabPicker(QWidget* parent = nullptr);
    // Offering only `offered`, in that order (a live account's picker leaves some out).
    RunTabPicker(std::vector<kit::RunTab> offered, QWidget* parent = nullptr);
    const std::vector<kit::RunTab>& offered() const { return offered_; }

    kit::RunTab tab() const { return tab_; }
    void setTab(kit::RunTab tab);
    Mode mode() const { return mode_; }
    // "Summary (Ctrl+1)".
    static QString help(kit::RunTab tab);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tabChosen(kit::RunTab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(kit::RunTab tab);
    void arrange();
    int widthOf(bool titled) const;

    std::vector<kit::RunTab> offered_;
    kit::RunTab tab_ = kit::RunTab::overview;
    Mode mode_ = Mode::titles;
    std::vector<QToolButton*> buttons_;
    ChoiceButtons* group_ = nullptr;
    QComboBox* menu_ = nullptr;
};

}  // namespace qm::app
