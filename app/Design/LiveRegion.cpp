#include "app/Design/LiveRegion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

namespace qm::app {

namespace {

// Read as a status line whose name and value are the latest announcement.
class LiveRegionInterface : public QAccessibleWidget {
public:
    explicit LiveRegionInterface(LiveRegion* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        const auto* region = static_cast<const LiveRegion*>(object());
        if (t == QAccessible::Name || t == QAccessible::Value) return region->text();
        if (t == QAccessible::Description) return QStringLiteral("Announcements");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* regionFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("qm::app::LiveRegion") && object && object->isWidgetType())
        return new LiveRegionInterface(static_cast<LiveRegion*>(object));
    return nullptr;
}

}  // namespace

LiveRegion::LiveRegion(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(regionFactory);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // On screen (an element off screen is not read) but too small to see.
    setGeometry(0, 0, 1, 1);
}

void LiveRegion::announce(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool LiveRegion::event(QEvent* event) {
    // Kept at the parent's top-left corner, under its other children.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        setGeometry(0, 0, 1, 1);
        lower();
    }
    return QWidget::event(event);
}

}  // namespace qm::app
