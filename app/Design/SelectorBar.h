#pragma once
// A strip of symbol buttons that picks one item of a short list, each button an equal share of
// the width; the chosen item's symbol is in the accent colour, the others secondary.
#include <QWidget>
#include <vector>

class QToolButton;
class QButtonGroup;

namespace qm::app {
class ChoiceButtons;
}

namespace qm::app {

class SelectorBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 26;
    struct Item {
        QString systemImage;
        QString help;
    };

    SelectorBar(std::vector<Item> items, int selection = 0, QWidget* parent = nullptr);

    int selection() const { return selection_; }
    void setSelection(int index);
    QToolButton* button(int index) const { return buttons_[size_t(index)]; }
    int count() const { return int(buttons_.size()); }
    // The bar reads as a tab list named `name`, its buttons as page tabs.
    void readAsPageTabs(const QString& name);

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recolor();
    ChoiceButtons* group_;
    std::vector<Item> items_;
    std::vector<QToolButton*> buttons_;
    int selection_;
};

}  // namespace qm::app
