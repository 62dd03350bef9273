#pragma once
// Lays its items out left to right, starting a new line when the next would pass the width; an
// item wider than the width is measured again at the width, on a line of its own.
#include <QLayout>
#include <vector>

namespace qm::app {

class FlowLayout : public QLayout {
public:
    FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    // One frame per item, for the width given.
    std::vector<QRect> arrange(int width) const;

private:
    int spacing_, lineSpacing_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace qm::app
