#pragma once
// Two columns side by side, the first at a fixed width and the second taking the rest, while the
// second gets at least its minimum width; else the second stands under the first and both take the
// full width. Heights follow the items' heightForWidth (else their size hints).
#include <QLayout>
#include <vector>

namespace qm::app {

class SideBySide : public QLayout {
    Q_OBJECT
public:
    SideBySide(int leading, int minTrailing, int spacing, QWidget* parent = nullptr);
    ~SideBySide() override;

    // The width from which the two stand side by side: minTrailing + leading + spacing.
    int needed() const { return minTrailing_ + leading_ + spacing_; }
    bool sideBySideAt(int width) const { return width >= needed(); }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    static int heightOf(QLayoutItem* item, int width);
    int leading_, minTrailing_, spacing_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace qm::app
