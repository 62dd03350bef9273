#pragma once
// The foot the report sheets share: the place of the problem's callout, then a row of buttons that
// starts with a busy bar shown while the report is being made.
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>
#include <string>

class QProgressBar;

namespace qm::app {

class Callout;

class ReportSheetFoot {
public:
    // Adds the problem's place and the button row to `column`; the caller adds its buttons to the
    // row returned. Callouts are `width` wide.
    QHBoxLayout* build(QVBoxLayout* column, QWidget* owner, int width);
    // Shows the problem (or none) and the busy bar, and disables the buttons while working.
    void show(const std::optional<std::string>& problem, bool working, std::initializer_list<QPushButton*> buttons);

private:
    QWidget* owner_ = nullptr;
    int width_ = 0;
    QVBoxLayout* problemBox_ = nullptr;
    Callout* problem_ = nullptr;
    QProgressBar* busy_ = nullptr;
};

}  // namespace qm::app
