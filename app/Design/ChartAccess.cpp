/*
 * Presents a chart widget to assistive technology as one childless element whose value is a string
 * of figures. setChartAccess() keeps that string in a dynamic property, which also marks the
 * widget for chartFactory(). ChartElement reads the property at each query, so a changed value
 * needs no new interface.
 */
#include "app/Design/ChartAccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace qm::app {
namespace {

constexpr const char* chartValueProperty = "qmChartAccessValue";

class ChartElement : public QAccessibleWidget {
public:
    explicit ChartElement(QWidget* w) : QAccessibleWidget(w, QAccessible::Chart) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(chartValueProperty).toString();
        return QAccessibleWidget::text(t);
    }
    // The drawn marks, and the scroll area's parts of a chart view, are not read.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// Null leaves the widget to the other factories.
QAccessibleInterface* chartFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w && w->property(chartValueProperty).isValid()) return new ChartElement(w);
    return nullptr;
}

}  // namespace

void setChartAccess(QWidget* chart, const QString& name, const QString& value, const QString& description) {
    // A static local is initialised once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    (void)installed;
    // Compared before the property is overwritten, so that setting the same value again announces
    // nothing.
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
