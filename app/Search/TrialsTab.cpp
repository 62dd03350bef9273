#include "app/Search/TrialsTab.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/ViewCommands.h"

namespace qm::app {

namespace {

// Colours signed figures by their tone, sets the fitness in semibold, and puts a star after the
// best trial's number.
class TrialsDelegate : public QStyledItemDelegate {
public:
    TrialsDelegate(const kit::TrialsTable* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = Fonts::figures(option->font);
        const auto& column = model_->columns().at(size_t(index.column()));
        if (column.kind == kit::TrialsTable::Kind::fitness) option->font.setWeight(QFont::DemiBold);
        const auto tone = kit::Tone(index.data(kit::TrialsTable::toneRole).toInt());
        const QPalette& p = option->palette;
        QColor ink = Palette::primary(p);
        if (tone == kit::Tone::gain) ink = Palette::gainInk(p);
        if (tone == kit::Tone::loss) ink = Palette::lossInk(p);
        if (tone == kit::Tone::missing) ink = Palette::tertiary(p);
        option->palette.setColor(QPalette::Text, ink);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (model_->columns().at(size_t(index.column())).kind != kit::TrialsTable::Kind::trial) return;
        if (!index.data(kit::TrialsTable::bestRole).toBool()) return;
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const double textWidth = QFontMetricsF(o.font).horizontalAdvance(index.data().toString());
        const QRectF r = option.rect;
        painter->save();
        painter->setFont(o.font);
        painter->setPen(Palette::accent(option.palette));
        painter->drawText(QRectF(r.left() + 6 + textWidth + 4, r.top(), 16, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QString::fromUtf8("\u2605"));
        painter->restore();
    }

private:
    const kit::TrialsTable* model_;
};

}  // namespace

TrialsTab::TrialsTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
                     QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), entry_(std::move(entry)), project_(project) {
    model_ = new kit::TrialsTable(*folder_, QLocale(), this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setItemDelegate(new TrialsDelegate(model_, table_));
    TableStyle::apply(table_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setSortIndicator(model_->columnOf(kit::TrialsTable::Kind::fitness), Qt::DescendingOrder);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setAccessibleName("Trials");
    copiesSelectedRows(table_);
    const bool portfolio = folder_->portfolio().has_value();
    for (int c = 0; c < model_->columnCount(); ++c) {
        int ideal = 70;
        switch (model_->columns()[size_t(c)].kind) {
            case kit::TrialsTable::Kind::trial: ideal = 56; break;
            case kit::TrialsTable::Kind::generation: ideal = 90; break;
            case kit::TrialsTable::Kind::axis: ideal = portfolio ? 150 : 70; break;
            case kit::TrialsTable::Kind::fitness: ideal = 84; break;
            case kit::TrialsTable::Kind::sharpe: ideal = 60; break;
            case kit::TrialsTable::Kind::trades: ideal = 56; break;
            default: break;
        }
        // Never narrower than its title, so a parameter's name is read whole.
        table_->setColumnWidth(c, std::max(ideal, table_->horizontalHeader()->sectionSizeHint(c)));
    }
    TableStyle::widenToContents(table_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(table_);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { activate(i.row()); });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        if (auto menu = menuFor(table_->indexAt(at).row())) menu->exec(table_->viewport()->mapToGlobal(at));
    });
}

std::unique_ptr<QMenu> TrialsTab::menuFor(int row) {
    auto menu = std::make_unique<QMenu>();
    if (row < 0 || row >= model_->rowCount()) return menu;
    const core::TrialRow trial = model_->line(row).row;
    QAction* run = menu->addAction("Run This Setting");
    run->setEnabled(kit::canRunTrial(project_, *folder_));
    connect(run, &QAction::triggered, this, [this, trial] { project_.runTrial(trial, *folder_, entry_); });
    if (!folder_->signalsFolder()) {
        QAction* use = menu->addAction("Use These Values");
        use->setEnabled(project_.studySubject(*folder_).has_value());
        connect(use, &QAction::triggered, this, [this, trial] { kit::useTrialValues(project_, trial, entry_); });
    }
    return menu;
}

void TrialsTab::activate(int row) {
    if (row < 0 || row >= model_->rowCount() || !kit::canRunTrial(project_, *folder_)) return;
    project_.runTrial(model_->line(row).row, *folder_, entry_);
}

}  // namespace qm::app
