#pragma once
// A row of checkable buttons of which at most one is checked, bound to that state: whichever way
// the checked button changes (a click, a key, assistive technology toggling it), the owner hears
// the new choice. A click chooses at once; any other change is handed over from the event loop,
// so an owner that rebuilds the row in its answer never deletes a button inside its own toggle.
#include <QAccessible>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QWidget;

namespace qm::app {

class ChoiceButtons : public QObject {
    Q_OBJECT
public:
    ChoiceButtons(QObject* parent, std::function<void(int)> choose);

    // Adds a button; its index is the number of buttons added before it.
    void add(QAbstractButton* button);
    // Shows `index` checked without choosing; -1 (or an index out of range) shows none checked.
    void show(int index);
    // The checked button's index, -1 for none.
    int checked() const;
    int count() const { return int(buttons_.size()); }
    QAbstractButton* button(int index) const { return buttons_[size_t(index)]; }
    // The buttons read as page tabs, `row` as their tab list named `name`.
    void readAsPageTabs(QWidget* row, const QString& name);

private:
    void toggled(int index, bool on);
    void clicked(int index);
    std::function<void(int)> choose_;
    QButtonGroup* group_;
    std::vector<QAbstractButton*> buttons_;
    bool quiet_ = false;
    int pending_ = -1;
};

// Roles for widgets whose class reads otherwise to assistive technology: a container read as a
// pane, a grouping or a tab list, a checkable button read as a page tab. Set before the widget is
// first read.
namespace AccessibleRole {
void set(QWidget* widget, QAccessible::Role role);
// A container with its role and name in one call.
void name(QWidget* widget, QAccessible::Role role, const QString& name);
}  // namespace AccessibleRole

}  // namespace qm::app
