#pragma once
// The strip over the Trades tab: the view picker, the figures of the trades in question, the
// controls of the view (strategy, side/result filter or grouping) and, at the right edge, the
// search field, or in the views the search does not narrow a note that it isn't applied. The strip
// tries eight arrangements, from one row with segmented controls down to three rows of pop-up
// menus, and shows the first whose width fits; where the figures don't fit beside the view's menu
// but the controls' menus do, those menus share the first row and the figures take the second.
#include <QWidget>
#include <array>
#include <memory>

#include "kit/Trades/TradesModel.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qm::app {

class SegmentedChoice;
class SignedValue;

// One summary of figures: count, open (full only), win rate, P&L.
class TradeFigures : public QWidget {
    Q_OBJECT
public:
    TradeFigures(bool compact, QWidget* parent = nullptr);
    void setSummary(const kit::TradeSummary& summary, const core::Currency& currency, bool listed);
    // "12 trades  1 open  58.3% win rate  +$1,234.00", as shown.
    QString text() const;
    SignedValue* pnl() const { return pnl_; }

private:
    bool compact_;
    QLabel* count_;
    QLabel* open_;
    QLabel* winRate_;
    SignedValue* pnl_;
};

class TradesHeader : public QWidget {
    Q_OBJECT
public:
    // The ideal widths the arrangements are chosen by.
    struct Widths {
        int viewSegmented = 0, viewMenu = 0;
        int figuresFull = 0, figuresCompact = 0;
        int controlsSegmented = 0, controlsMenus = 0;  // 0: the view has no controls
    };
    static constexpr int gap = 12;        // between the items of a row
    static constexpr int rowGap = 4;      // between the rows
    static constexpr int searchWidth = 160;
    static constexpr int noteWidth = 220;
    // The ideal width of each of the eight arrangements.
    static std::array<int, 8> idealWidths(const Widths& w);
    // The first arrangement (1 to 8) whose ideal width fits `offered`, else 8.
    static int arrangement(const Widths& w, int offered);

    explicit TradesHeader(std::shared_ptr<kit::TradesModel> model, QWidget* parent = nullptr);

    int arrangement() const { return arrangement_; }
    Widths widths() const;
    QLineEdit* searchField() const { return search_; }
    QLabel* note() const { return note_; }
    QComboBox* viewMenu() const { return viewMenu_; }
    SegmentedChoice* viewSegments() const { return viewSegments_; }
    QComboBox* filterMenu() const { return filterMenu_; }
    SegmentedChoice* filterSegments() const { return filterSegments_; }
    QComboBox* strategyMenu() const { return strategy_; }  // none in a run without a portfolio
    QComboBox* groupMenu() const { return groupMenuBox_; }
    const TradeFigures* figures(bool compact) const { return compact ? compact_ : full_; }
    // The figures that show now.
    QString figuresText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose a view, including the view already shown.
    void viewChosen(kit::TradesView view);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // How the strip is laid out at a width: the arrangement, its rows (each placed `gap` apart,
    // the items of the first row from `pushedFrom` on at the control area's right edge), and the
    // search element at the top right.
    struct Plan {
        int arrangement = 8;
        QList<QList<QWidget*>> rows;
        QList<int> heights;
        int pushedFrom = -1;
        QWidget* search = nullptr;
        int searchDown = 0;
        int offered = 0;
        int area = 0;
        int top = 0;
        int height = 0;
    };
    Plan plan(int width) const;
    void follow();
    void updateFigures();
    void place();
    QList<QWidget*> controls(bool segmented) const;

    std::shared_ptr<kit::TradesModel> model_;
    SegmentedChoice* viewSegments_ = nullptr;
    QComboBox* viewMenu_ = nullptr;
    TradeFigures* full_ = nullptr;
    TradeFigures* compact_ = nullptr;
    QComboBox* strategy_ = nullptr;
    SegmentedChoice* filterSegments_ = nullptr;
    QComboBox* filterMenu_ = nullptr;
    QWidget* group_ = nullptr;  // "Group" and its menu
    QComboBox* groupMenuBox_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* note_ = nullptr;
    int arrangement_ = 1;
    bool placing_ = false;
};

}  // namespace qm::app
