/*
 * Gives assistive technology something to read where a view has parts that aren't widgets of their
 * own. AccessibleParts lays one element widget over each part and keeps the set in step with the
 * list it is given. Qt reaches the two interface classes through a factory, which the widgets'
 * constructors install before anyone can ask about them.
 */
#include "app/Design/AccessibleElement.h"

#include "kit/Design/TextMarks.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace qm::app {

namespace {

// Answers for an AccessibleElement: no children, its name and value, a role by its kind.
class ElementInterface : public QAccessibleWidget {
public:
    // The role is read once, when the interface is made, so a later change of role would not be
    // seen; AccessibleParts::set replaces the element instead.
    explicit ElementInterface(AccessibleElement* w) : QAccessibleWidget(w, roleOf(w->role())) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        auto* w = static_cast<AccessibleElement*>(widget());
        if (t == QAccessible::Value) return w->elementValue();
        // The value also answers for the description, so a reader that asks only for descriptions
        // still gets it. An empty value falls through to Qt's own answer.
        if (t == QAccessible::Description && !w->elementValue().isEmpty()) return w->elementValue();
        return QAccessibleWidget::text(t);
    }

private:
    static QAccessible::Role roleOf(AccessibleElement::Role r) {
        switch (r) {
            case AccessibleElement::Role::row: return QAccessible::ListItem;
            case AccessibleElement::Role::header: return QAccessible::Heading;
            case AccessibleElement::Role::group: break;
        }
        return QAccessible::StaticText;
    }
};

// Answers for an AccessibleHidden: not shown to assistive technology, and nothing inside it.
class HiddenInterface : public QAccessibleWidget {
public:
    explicit HiddenInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

// Class names must be fully qualified, as the meta-object reports them. Null means "not mine" and
// lets Qt go on looking elsewhere.
QAccessibleInterface* elementFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("qm::app::AccessibleElement")) return new ElementInterface(static_cast<AccessibleElement*>(object));
    if (className == QLatin1String("qm::app::AccessibleHidden")) return new HiddenInterface(static_cast<QWidget*>(object));
    return nullptr;
}

void installElementFactory() {
    // The static local runs its initialiser once, however many widgets are made, so the factory
    // isn't registered twice.
    static const bool installed = [] {
        QAccessible::installFactory(elementFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

AccessibleHidden::AccessibleHidden(QWidget* parent) : QWidget(parent) { installElementFactory(); }

AccessibleElement::AccessibleElement(Role role, QWidget* parent) : QWidget(parent), role_(role) {
    installElementFactory();
}

void AccessibleElement::setElementText(const QString& name, const QString& value) {
    // Names are read without the marks that fence them off where they are drawn.
    value_ = kit::TextMarks::plain(value);
    setAccessibleName(kit::TextMarks::plain(name));
    setAccessibleDescription(value_);
}

// Matches elements to parts by position. With three rows on hand and the parts header, row, the
// third element is deleted, the first is replaced because its role differs, and the second is
// reused.
void AccessibleParts::set(const std::vector<Part>& parts) {
    // Elements are kept and renamed where the count allows; a role that changed makes a new one.
    while (elements_.size() > parts.size()) {
        delete elements_.back();
        elements_.pop_back();
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (i < elements_.size() && elements_[i]->role() != part.role) {
            delete elements_[i];
            elements_[i] = nullptr;
        }
        if (i >= elements_.size()) elements_.push_back(nullptr);
        if (!elements_[i]) {
            auto* element = new AccessibleElement(part.role, view_);
            // The element lies over the view, so clicks must pass through to the view, and Tab
            // must not stop on it.
            element->setAttribute(Qt::WA_TransparentForMouseEvents);
            element->setFocusPolicy(Qt::NoFocus);
            // A child added to a parent already on screen stays hidden until shown; otherwise it
            // appears together with the parent.
            if (view_->isVisible()) element->show();
            elements_[i] = element;
        }
        AccessibleElement* element = elements_[i];
        // Set on every call, since a part can move while its texts stay the same.
        element->setGeometry(part.rect);
        if (element->accessibleName() != part.name || element->elementValue() != part.value)
            element->setElementText(part.name, part.value);
    }
}

}  // namespace qm::app
