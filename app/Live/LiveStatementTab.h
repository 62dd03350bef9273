#pragma once
// A live account's Statement tab: for each category of cash movements the broker's statement
// reports, month by month, what the replayed model expected beside what the statement shows, with
// the category's totals and gap; each dividend paired with its ex-date; the check's notes. Every
// figure is the engine's tracking record's: the tab sums nothing itself.
#include <QWidget>

#include "kit/Results/LiveLoaded.h"

namespace qm::app {

class LiveStatementTab : public QWidget {
    Q_OBJECT
public:
    explicit LiveStatementTab(const kit::LiveLoaded& loaded, QWidget* parent = nullptr);

    // The titles of the sections shown, in order.
    QStringList sectionTitles() const { return titles_; }

private:
    QStringList titles_;
};

}  // namespace qm::app
