#pragma once
// Small pieces the run inspectors share: a divider between sections, the small indicator shown
// while something loads, and a wrapped line in the secondary colour.
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <functional>

class QCheckBox;

namespace qm::app {

QFrame* inspectorDivider(QWidget* parent);
QProgressBar* inspectorSpinner(QWidget* parent);
QLabel* inspectorAside(const QString& text, QWidget* parent);
// A check box whose title wraps within a narrow column instead of widening it: the box, and beside
// it the title, which toggles the box when clicked as a check box's own title does.
QCheckBox* inspectorCheck(const QString& title, QWidget*& row, QWidget* parent);
// A ticker in the callout font's size, monospaced, that opens its security on the Chart tab when
// clicked (`show`); plain text when there is nothing to show.
QWidget* inspectorTicker(const QString& ticker, QFont::Weight weight, std::function<void()> show, QWidget* parent);

}  // namespace qm::app

namespace qm::app {

class InspectorForm;

// A page of the inspector column drawn afresh from its model: `rebuild` replaces the form, keeping
// where it was scrolled to.
class InspectorPage {
public:
    explicit InspectorPage(QWidget* owner);
    // A new, empty form in place of the old one.
    InspectorForm* freshForm();
    InspectorForm* form() const { return form_; }

private:
    QWidget* owner_;
    InspectorForm* form_ = nullptr;
};

}  // namespace qm::app
