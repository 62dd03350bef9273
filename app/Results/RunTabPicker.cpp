/*
 * Offers the same tabs twice, as a row of buttons and as a drop-down menu, and shows whichever
 * form fits the width. A choice in either goes through choose, which calls setTab to bring both
 * controls into step and then emits tabChosen; setTab has no emit of its own. Each resize runs
 * arrange again.
 */
#include "app/Results/RunTabPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

namespace {

QToolButton* segmentButton(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFont(Fonts::legible(Fonts::style(TextStyle::caption)));
    return b;
}

}  // namespace

RunTabPicker::RunTabPicker(QWidget* parent)
    : RunTabPicker(std::vector<kit::RunTab>(kit::RunTabInfo::allCases.begin(), kit::RunTabInfo::allCases.end()), parent) {}

RunTabPicker::RunTabPicker(std::vector<kit::RunTab> offered, QWidget* parent) : QWidget(parent), offered_(std::move(offered)) {
    auto* row = new QHBoxLayout(this);
    // The picker narrows below its buttons' widths: it then switches to symbols or the menu.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QPalette pal = palette();
    // A tab checked by any means (a click, a key, assistive technology) is the chosen one.
    group_ = new ChoiceButtons(this, [this](int i) { choose(offered_[size_t(i)]); });
    for (kit::RunTab tab : offered_) {
        auto* b = segmentButton(QString::fromLatin1(kit::RunTabInfo::title(tab)), this);
        b->setIcon(Symbols::icon(QString::fromLatin1(kit::RunTabInfo::symbol(tab)), Palette::secondary(pal)));
        b->setToolTip(help(tab));
        b->setAccessibleName(QString::fromLatin1(kit::RunTabInfo::title(tab)));
        b->setObjectName(QStringLiteral("runTab") + QString::fromLatin1(kit::RunTabInfo::title(tab)));
        // Added in the order of `offered_`, so the group's index, the menu's row and the place in
        // `buttons_` all stand for the same tab.
        group_->add(b);
        row->addWidget(b);
        buttons_.push_back(b);
    }
    group_->readAsPageTabs(this, QStringLiteral("Run tabs"));
    menu_ = new QComboBox(this);
    menu_->setAccessibleName(QStringLiteral("Run tab"));
    for (kit::RunTab tab : offered_) {
        menu_->addItem(QString::fromLatin1(kit::RunTabInfo::title(tab)));
        menu_->setItemData(menu_->count() - 1, help(tab), Qt::ToolTipRole);
    }
    // `activated` fires on the user's choice only, not on setCurrentIndex, so setTab can move the
    // menu without choosing again.
    connect(menu_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && size_t(i) < offered_.size()) choose(offered_[size_t(i)]);
    });
    row->addWidget(menu_);
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The layout's size constraint is off, so the minimum is set by hand: room for the menu, the
    // last form left.
    setMinimumWidth(menu_->sizeHint().width());
    // Both controls must exist by now, as setTab and arrange use them.
    setTab(tab_);
    arrange();
}

// The number is the tab's raw value, not its place among the offered tabs, so it stays the same
// when fewer are offered.
QString RunTabPicker::help(kit::RunTab tab) {
    return QString::fromLatin1(kit::RunTabInfo::title(tab)) + QStringLiteral(" (Ctrl+%1)").arg(kit::RunTabInfo::rawValue(tab));
}

void RunTabPicker::setTab(kit::RunTab tab) {
    tab_ = tab;
    // A tab not offered here leaves every button off and the menu empty.
    const auto at = std::find(offered_.begin(), offered_.end(), tab);
    group_->show(at == offered_.end() ? -1 : int(at - offered_.begin()));
    menu_->setCurrentIndex(at == offered_.end() ? -1 : int(at - offered_.begin()));
}

void RunTabPicker::choose(kit::RunTab tab) {
    setTab(tab);
    emit tabChosen(tab);
}

// Measures throwaway buttons because the real ones' size hints follow the style they have now, and
// the answer must not depend on the current mode. The row has no spacing or margins, so the sum is
// the width needed.
int RunTabPicker::widthOf(bool titled) const {
    int w = 0;
    for (auto* b : buttons_) {
        QToolButton probe;
        probe.setFont(b->font());
        probe.setText(b->text());
        probe.setIcon(b->icon());
        probe.setToolButtonStyle(titled ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        w += probe.sizeHint().width();
    }
    return w;
}

// Asks for full titles but accepts the menu's width, so a layout can squeeze the picker through
// its modes.
QSize RunTabPicker::sizeHint() const { return QSize(widthOf(true), menu_->sizeHint().height()); }
QSize RunTabPicker::minimumSizeHint() const { return menu_->sizeHint(); }

void RunTabPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void RunTabPicker::arrange() {
    const int available = width();
    // Symbols only when the design system draws every tab's symbol; else titles go to the menu.
    static const bool drawn = [] {
        // Checked once for the process and over every tab, not only the offered ones, so one
        // unknown symbol rules out symbols in every picker.
        for (kit::RunTab tab : kit::RunTabInfo::allCases)
            if (!Symbols::known(QString::fromLatin1(kit::RunTabInfo::symbol(tab)))) return false;
        return true;
    }();
    // The first form that fits wins: if titles need 400 and symbols 180, a width of 300 gives
    // symbols and 150 the menu. Without drawn symbols, 300 gives the menu too.
    Mode next = available >= widthOf(true)                ? Mode::titles
                : drawn && available >= widthOf(false) ? Mode::symbols
                                                       : Mode::menu;
    mode_ = next;
    for (auto* b : buttons_) {
        b->setVisible(next != Mode::menu);
        b->setToolButtonStyle(next == Mode::titles ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    }
    menu_->setVisible(next == Mode::menu);
}

}  // namespace qm::app
