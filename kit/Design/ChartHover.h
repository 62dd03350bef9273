#pragma once
// The point under the pointer and the span being measured, shared by the charts over one set of
// days. Assigning the value already held notifies nobody, so a pointer that stays on one point
// redraws nothing.
#include <QObject>
#include <optional>

namespace qm::kit {

struct IndexSpan {
    int64_t lo = 0;
    int64_t hi = 0;
    friend bool operator==(const IndexSpan&, const IndexSpan&) = default;
};

class ChartHover : public QObject {
    Q_OBJECT
public:
    explicit ChartHover(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<int64_t> index() const { return index_; }
    std::optional<IndexSpan> measure() const { return measure_; }

    void setIndex(std::optional<int64_t> index) {
        if (index == index_) return;
        index_ = index;
        emit indexChanged();
    }
    void setMeasure(std::optional<IndexSpan> span) {
        if (span == measure_) return;
        measure_ = span;
        emit measureChanged();
    }

    // A drag from index a to index b: b becomes hovered; the span runs between them, none when
    // they are equal. Nothing changes when either is missing.
    void drag(std::optional<int64_t> a, std::optional<int64_t> b) {
        if (!a || !b) return;
        setIndex(b);
        if (*a == *b)
            setMeasure(std::nullopt);
        else
            setMeasure(IndexSpan{std::min(*a, *b), std::max(*a, *b)});
    }
    // A click clears the span and leaves the hovered point.
    void click() { setMeasure(std::nullopt); }

signals:
    void indexChanged();
    void measureChanged();

private:
    std::optional<int64_t> index_;
    std::optional<IndexSpan> measure_;
};

}  // namespace qm::kit
