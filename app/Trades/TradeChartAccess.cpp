/*
 * Gives a painted chart widget a value that assistive tools can read. setChartAccess stores the
 * value as a dynamic property on the widget; the factory, installed on the first call, answers
 * only for widgets that carry the property, and its element reads the property at each request, so
 * there is no second copy to keep in step.
 */
#include "app/Trades/TradeChartAccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace qm::app {
namespace {

constexpr const char* chartValueProperty = "qmChartAccessValue";

class TradeChartElement : public QAccessibleWidget {
public:
    explicit TradeChartElement(QWidget* w) : QAccessibleWidget(w, QAccessible::Chart) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(chartValueProperty).toString();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* tradeChartFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    // Qt keeps an interface once it is made, so the property must be set before a widget is first
    // queried. Null leaves the object to the other factories.
    if (w && w->property(chartValueProperty).isValid()) return new TradeChartElement(w);
    return nullptr;
}

}  // namespace

void setChartAccess(QWidget* chart, const QString& name, const QString& value, const QString& description) {
    static const bool installed = [] {
        QAccessible::installFactory(tradeChartFactory);
        return true;
    }();
    (void)installed;
    const bool changed = chart->property(chartValueProperty).toString() != value;
    chart->setProperty(chartValueProperty, value);
    chart->setAccessibleName(name);
    chart->setAccessibleDescription(description);
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(chart, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString chartAccessValue(QWidget* chart) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chart);
    return face ? face->text(QAccessible::Value) : QString();
}

}  // namespace qm::app
