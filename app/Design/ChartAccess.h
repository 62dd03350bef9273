#pragma once
// A chart as one accessible element: the chart role, its title as the name, and
// what it shows in figures as the value (a screen reader reads it instead of the drawn marks).
#include <QString>

class QWidget;

namespace qm::app {

void setChartAccess(QWidget* chart, const QString& name, const QString& value, const QString& description = {});
// The value set for the chart, as assistive technology reads it.
QString chartAccessValue(QWidget* chart);

}  // namespace qm::app
