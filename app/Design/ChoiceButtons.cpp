#include "app/Design/ChoiceButtons.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QPointer>
#include <QWidget>

namespace qm::app {

namespace {

constexpr const char* roleProperty = "qmAccessibleRole";

// A checkable button read as a page tab or a radio button: checked (and selected) while checked;
// pressing it clicks it, toggling it checks it.
class ChoiceInterface : public QAccessibleWidget {
public:
    ChoiceInterface(QAbstractButton* b, QAccessible::Role role) : QAccessibleWidget(b, role) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            QString name = button()->accessibleName();
            if (name.isEmpty()) name = button()->text().remove(QLatin1Char('&'));
            if (name.isEmpty()) name = button()->toolTip();
            return name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        names << pressAction() << toggleAction();
        return names;
    }
    void doAction(const QString& action) override {
        if (!button()->isEnabled()) return;
        if (action == pressAction()) button()->click();
        else if (action == toggleAction()) button()->toggle();
        else QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid()) return nullptr;
    const auto r = QAccessible::Role(role.toInt());
    if (r == QAccessible::PageTab || r == QAccessible::RadioButton) {
        if (auto* b = qobject_cast<QAbstractButton*>(object)) return new ChoiceInterface(b, r);
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), r);
}

}  // namespace

namespace AccessibleRole {

void set(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(roleProperty, int(role));
    // The widgets' own factory answers for a plain button before any factory installed later, so
    // the interface with the role is put in place of the one the widget has now.
    QAccessibleInterface* now = QAccessible::queryAccessibleInterface(widget);
    if (now && now->role() == role) return;
    if (now) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
    if (QAccessibleInterface* made = roleFactory(QString(), widget)) QAccessible::registerAccessibleInterface(made);
}

void name(QWidget* widget, QAccessible::Role role, const QString& name) {
    set(widget, role);
    widget->setAccessibleName(name);
}

}  // namespace AccessibleRole

ChoiceButtons::ChoiceButtons(QObject* parent, std::function<void(int)> choose)
    : QObject(parent), choose_(std::move(choose)), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
}

void ChoiceButtons::add(QAbstractButton* button) {
    const int index = count();
    button->setCheckable(true);
    group_->addButton(button, index);
    buttons_.push_back(button);
    connect(button, &QAbstractButton::toggled, this, [this, index](bool on) { toggled(index, on); });
    connect(button, &QAbstractButton::clicked, this, [this, index] { clicked(index); });
}

void ChoiceButtons::show(int index) {
    quiet_ = true;
    if (index < 0 || index >= count()) {
        group_->setExclusive(false);
        for (auto* b : buttons_) b->setChecked(false);
        group_->setExclusive(true);
    } else {
        buttons_[size_t(index)]->setChecked(true);
    }
    quiet_ = false;
    pending_ = -1;
}

int ChoiceButtons::checked() const { return group_->checkedId(); }

void ChoiceButtons::toggled(int index, bool on) {
    if (!on || quiet_) return;
    pending_ = index;
    // A click follows at once when the change was one; otherwise the choice is made from the
    // event loop, after the button has finished changing.
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            if (pending_ != index) return;
            pending_ = -1;
            if (auto choose = choose_) choose(index);
        },
        Qt::QueuedConnection);
}

void ChoiceButtons::clicked(int index) {
    // A click on the checked button changes nothing.
    if (pending_ != index) return;
    pending_ = -1;
    // The owner may rebuild the row, deleting this: call a copy, and last.
    if (auto choose = choose_) choose(index);
}

void ChoiceButtons::readAsPageTabs(QWidget* row, const QString& name) {
    AccessibleRole::name(row, QAccessible::PageTabList, name);
    for (auto* b : buttons_) AccessibleRole::set(b, QAccessible::PageTab);
}

}  // namespace qm::app
