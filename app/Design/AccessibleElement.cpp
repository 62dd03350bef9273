#include "app/Design/AccessibleElement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace qm::app {

namespace {

// Answers for an AccessibleElement: no children, its name and value, a role by its kind.
class ElementInterface : public QAccessibleWidget {
public:
    explicit ElementInterface(AccessibleElement* w) : QAccessibleWidget(w, roleOf(w->role())) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        auto* w = static_cast<AccessibleElement*>(widget());
        if (t == QAccessible::Value) return w->elementValue();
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

QAccessibleInterface* elementFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("qm::app::AccessibleElement") && object && object->isWidgetType())
        return new ElementInterface(static_cast<AccessibleElement*>(object));
    return nullptr;
}

}  // namespace

AccessibleElement::AccessibleElement(Role role, QWidget* parent) : QWidget(parent), role_(role) {
    static const bool installed = [] {
        QAccessible::installFactory(elementFactory);
        return true;
    }();
    (void)installed;
}

void AccessibleElement::setElementText(const QString& name, const QString& value) {
    value_ = value;
    setAccessibleName(name);
    setAccessibleDescription(value);
}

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
            element->setAttribute(Qt::WA_TransparentForMouseEvents);
            element->setFocusPolicy(Qt::NoFocus);
            if (view_->isVisible()) element->show();
            elements_[i] = element;
        }
        AccessibleElement* element = elements_[i];
        element->setGeometry(part.rect);
        if (element->accessibleName() != part.name || element->elementValue() != part.value)
            element->setElementText(part.name, part.value);
    }
}

}  // namespace qm::app
