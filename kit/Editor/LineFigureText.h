#pragma once
// The words of a line cell: the compact figure beside a spark, the full figure (also the cell's
// accessible label) and the sentence that explains it. All numbers follow the given locale.
#include <QLocale>
#include <QString>
#include <optional>

#include "kit/Editor/LineCells.h"

namespace qm::kit {

namespace LineFigureText {

QString shortText(const LineFigure& figure, const QLocale& locale = QLocale());
QString text(const LineFigure& figure, core::LineResults::Statement statement, const QLocale& locale = QLocale());
QString help(const LineFigure& figure, const QLocale& locale = QLocale());

}  // namespace LineFigureText

// A line value: "–" when missing; 0, 1, 2 or 3 fraction digits as its magnitude falls below 1000,
// 10, 1; minus signs as "−".
QString valueText(std::optional<double> value, const QLocale& locale = QLocale());
// A day in the locale's abbreviated date style, without a time ("Jan 3, 2005" in US English).
QString abbreviatedDate(const core::Day& day, const QLocale& locale = QLocale());
// The words for an exit reason: "exit rule", "stop", "max bars", …
QString reasonName(core::FillReason reason);

}  // namespace qm::kit
