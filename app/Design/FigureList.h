#pragma once
// A compact two-column list of labelled figures: labels in the secondary colour at the left, values
// in their tones lined up on their last digit.
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/Design/Tone.h"

namespace qm::app {

class SignedValue;

class FigureList : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString label;
        QString value;
        kit::Tone tone = kit::Tone::neutral;
        std::optional<QString> help;
    };

    explicit FigureList(const std::vector<Item>& items, QWidget* parent = nullptr);
    SignedValue* valueAt(int row) const { return values_[size_t(row)]; }

private:
    std::vector<SignedValue*> values_;
};

}  // namespace qm::app
