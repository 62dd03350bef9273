#include "app/History/RunTable.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <cmath>

#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Design/Format.h"
#include "kit/History/RunListing.h"
#include "kit/History/RunTableText.h"

namespace qm::app {

namespace {

struct ColumnSpec {
    std::string id;
    QString title;
    int width;
    bool hideable;
    bool startsHidden;
    bool numeric;
};

// Paints the cells that are more than text: the flag, the script with its marks, the equity line
// and the data tag.
class RunCellDelegate : public QStyledItemDelegate {
public:
    explicit RunCellDelegate(RunTable* table) : QStyledItemDelegate(table), table_(table) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::string& id = index.column() < int(table_->identifiers().size())
                                    ? table_->identifiers()[size_t(index.column())]
                                    : std::string();
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        if (index.data(RunTable::titleRole).toBool() || (id != "flag" && id != "script" && id != "equity" && id != "data")) {
            QStyledItemDelegate::paint(p, plain, index);
            return;
        }
        QStyleOptionViewItem o = plain;
        initStyleOption(&o, index);
        o.text.clear();
        o.icon = QIcon();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        const QColor ink = selected ? pal.color(QPalette::HighlightedText) : Palette::primary(pal);
        const QColor dim = selected ? pal.color(QPalette::HighlightedText) : Palette::secondary(pal);
        const QRect r = option.rect.adjusted(4, 0, -4, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (id == "flag") {
            if (index.data(RunTable::scriptRole).toMap().value("flagged").toBool()) paintFlag(*p, r, QColor(0xff, 0x95, 0x00));
        } else if (id == "script") {
            const QVariantMap m = index.data(RunTable::scriptRole).toMap();
            int x = r.left();
            const int mid = r.center().y();
            if (m.contains("failure")) {
                Symbols::paint(*p, "exclamationmark.triangle.fill", Palette::warning(pal), QRectF(x, mid - 6, 12, 12));
                x += 16;
            }
            QFont f = option.font;
            f.setWeight(QFont::Medium);
            p->setFont(f);
            p->setPen(ink);
            const QString script = m.value("script").toString();
            const int w = std::min(QFontMetrics(f).horizontalAdvance(script) + 2, std::max(0, r.right() - x));
            p->drawText(QRect(x, r.top(), w + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(f).elidedText(script, Qt::ElideRight, w));
            x += w + 5;
            if (m.value("baseline").toBool()) {
                paintPin(*p, QRectF(x, mid - 5, 10, 10), dim);
                x += 13;
            }
            if (m.contains("note")) {
                paintNote(*p, QRectF(x, mid - 5, 10, 10), dim);
                x += 13;
            }
            for (const auto& tag : m.value("tags").toStringList()) {
                if (x + 7 > r.right()) break;
                p->setPen(Qt::NoPen);
                p->setBrush(Palette::tag(tag.toStdString(), pal));
                p->drawEllipse(QRectF(x, mid - 3.5, 7, 7));
                x += 10;
            }
        } else if (id == "equity") {
            const QVariantList values = index.data(RunTable::sparkRole).toList();
            const QRectF box(r.left(), r.center().y() - 7, r.width(), 14);
            if (values.size() >= 2) {
                double lo = values.front().toDouble(), hi = lo;
                for (const auto& v : values) {
                    lo = std::min(lo, v.toDouble());
                    hi = std::max(hi, v.toDouble());
                }
                const double span = hi > lo ? hi - lo : 1;
                QPainterPath path;
                for (int i = 0; i < values.size(); ++i) {
                    const QPointF pt(box.left() + box.width() * i / (values.size() - 1),
                                     box.top() + box.height() * (1 - (values[i].toDouble() - lo) / span));
                    if (i == 0)
                        path.moveTo(pt);
                    else
                        path.lineTo(pt);
                }
                const bool up = values.front().toDouble() <= values.back().toDouble();
                p->setPen(QPen(up ? Palette::gain(pal) : Palette::loss(pal), 1));
                p->setBrush(Qt::NoBrush);
                p->drawPath(path);
            }
        } else if (id == "data") {
            const QString fp = index.data(RunTable::fingerprintRole).toString();
            if (!fp.isEmpty()) {
                const bool differs = index.data(RunTable::toneRole).toBool();
                QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                f.setPointSizeF(option.font.pointSizeF() * 0.9);
                p->setFont(f);
                const QString text = fp.left(8);
                const int w = QFontMetrics(f).horizontalAdvance(text) + 8;
                const QRectF tag(r.left(), r.center().y() - 8, std::min(w, r.width()), 16);
                const QColor tone = differs ? Palette::warning(pal) : dim;
                p->setPen(Qt::NoPen);
                p->setBrush(Palette::withAlpha(tone, 0.15));
                p->drawRoundedRect(tag, 4, 4);
                p->setPen(differs ? Palette::warningInk(pal) : ink);
                p->drawText(tag, Qt::AlignCenter, text);
            }
        }
        p->restore();
    }

private:
    static void paintFlag(QPainter& p, const QRect& r, const QColor& c) {
        const QPointF o(r.left() + 1, r.center().y() - 6);
        p.setPen(QPen(c, 1.4));
        p.drawLine(o, o + QPointF(0, 12));
        QPainterPath flag;
        flag.moveTo(o);
        flag.lineTo(o + QPointF(8, 2.5));
        flag.lineTo(o + QPointF(0, 5.5));
        flag.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(flag);
    }
    static void paintPin(QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(QPen(c, 1.2));
        p.setBrush(c);
        p.drawEllipse(QRectF(r.left() + 2, r.top(), 6, 6));
        p.drawLine(QPointF(r.center().x(), r.top() + 6), QPointF(r.center().x(), r.bottom()));
    }
    static void paintNote(QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 0, -1, 0), 1.5, 1.5);
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(r.left() + 3, r.top() + 3 + i * 2.2), QPointF(r.right() - 3, r.top() + 3 + i * 2.2));
    }
    RunTable* table_;
};

std::vector<ColumnSpec> columnSpecs(const std::vector<std::string>& paramNames) {
    std::vector<ColumnSpec> specs = {
        {"flag", "", 16, false, false, false},
        {"script", "Script", 190, false, false, false},
        {"params", "Params", 200, true, false, false},
    };
    for (const auto& n : paramNames)
        specs.push_back({"param." + n, QString::fromStdString(n), RunColumns::width(QString::fromStdString(n)), true, true, true});
    specs.push_back({"cagr", "CAGR", 64, true, false, true});
    specs.push_back({"sharpe", "Sharpe", 60, true, false, true});
    specs.push_back({"maxDrawdown", "Max DD", 64, true, false, true});
    specs.push_back({"trades", "Trades", 60, true, false, true});
    for (auto f : kit::RunColumnFigures::all())
        specs.push_back({RunColumns::figure(f), QString::fromStdString(kit::RunColumnFigures::title(f)), 80, true, true, true});
    specs.push_back({"equity", "Equity", 80, true, false, false});
    specs.push_back({"data", "Data", 84, true, false, false});
    specs.push_back({"created", "Date Run", 130, true, false, false});
    return specs;
}

}  // namespace

RunTable::RunTable(QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this)) {
    setModel(model_);
    setObjectName("runsTable");
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new RunCellDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::sectionClicked, this, &RunTable::headerClicked);
    connect(header(), &QWidget::customContextMenuRequested, this, &RunTable::headerMenu);
    connect(header(), &QHeaderView::sectionMoved, this, [this] { noteArrangement(); });
    connect(header(), &QHeaderView::sectionResized, this, [this] { noteArrangement(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!quiet_) emit selectionEdited(selectedIds());
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        const auto chosen = selectedIds();
        for (const auto& r : input_.rows)
            if (chosen.count(r.id())) {
                emit openRequested(r.id());
                return;
            }
    });
}

int RunTable::column(const std::string& identifier) const {
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == identifier) return int(i);
    return -1;
}

void RunTable::setInput(Input input) {
    input_ = std::move(input);
    rebuild();
}

void RunTable::buildColumns() {
    const auto specs = columnSpecs(input_.paramNames);
    std::vector<std::string> ids;
    for (const auto& s : specs) ids.push_back(s.id);
    if (ids == ids_) return;
    ids_ = ids;
    QStringList titles;
    for (const auto& s : specs) titles << s.title;
    quiet_ = true;
    model_->setColumnCount(int(specs.size()));
    model_->setHorizontalHeaderLabels(titles);
    for (size_t i = 0; i < specs.size(); ++i) {
        header()->moveSection(header()->visualIndex(int(i)), int(i));
        header()->resizeSection(int(i), specs[i].width);
        header()->setSectionHidden(int(i), specs[i].startsHidden);
        model_->horizontalHeaderItem(int(i))->setTextAlignment(
            (specs[i].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    header()->setSectionResizeMode(column("flag"), QHeaderView::Fixed);
    quiet_ = false;
}

void RunTable::applyArrangement() {
    quiet_ = true;
    // Columns with a remembered position trade places among themselves; the others keep their
    // default places, so a column the arrangement never saw lands where it belongs.
    std::vector<std::string> order = ids_;
    std::vector<size_t> places;
    std::vector<std::pair<int, std::string>> placed;
    for (size_t i = 0; i < ids_.size(); ++i) {
        auto it = input_.columns.find(ids_[i]);
        if (it == input_.columns.end() || !it->second.position) continue;
        places.push_back(i);
        placed.emplace_back(*it->second.position, ids_[i]);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < places.size(); ++k) order[places[k]] = placed[k].second;
    for (int v = 0; v < int(order.size()); ++v) {
        const int col = column(order[size_t(v)]);
        if (header()->visualIndex(col) != v) header()->moveSection(header()->visualIndex(col), v);
    }
    for (const auto& [id, c] : input_.columns) {
        const int col = column(id);
        if (col < 0) continue;
        const bool fixed = id == "flag" || id == "script";
        if (c.shown && !fixed) header()->setSectionHidden(col, !*c.shown);
        if (c.width && id != "flag") header()->resizeSection(col, std::max(24, *c.width));
    }
    quiet_ = false;
}

QList<QStandardItem*> RunTable::rowItems(const kit::HistoryRow& row) const {
    QList<QStandardItem*> items;
    const QString id = QString::fromStdString(row.id());
    const core::Metrics* m = row.digest && row.digest->metrics ? &*row.digest->metrics : nullptr;
    for (const auto& col : ids_) {
        auto* item = new QStandardItem;
        item->setData(id, idRole);
        if (col == "flag" || col == "script") {
            QVariantMap s;
            s["flagged"] = row.marks.flagged;
            s["script"] = QString::fromStdString(row.entry.script);
            if (row.failure) s["failure"] = QString::fromStdString(*row.failure);
            auto b = input_.baselines.find(row.entry.script);
            s["baseline"] = b != input_.baselines.end() && b->second == row.id();
            if (row.marks.note) s["note"] = QString::fromStdString(*row.marks.note);
            QStringList tags;
            for (const auto& t : row.marks.tags) tags << QString::fromStdString(t);
            s["tags"] = tags;
            item->setData(s, scriptRole);
            if (col == "script") {
                QString tip = id;
                if (row.failure) tip += "\n" + QString::fromStdString(*row.failure);
                if (row.marks.note) tip += "\nNote: " + QString::fromStdString(*row.marks.note);
                if (!tags.isEmpty()) tip += "\nTags: " + tags.join(", ");
                item->setToolTip(tip);
                item->setText(QString::fromStdString(row.entry.script));
            } else if (row.marks.flagged) {
                item->setData(QStringLiteral("Flagged"), Qt::AccessibleTextRole);
            }
        } else if (col == "params") {
            item->setText(QString::fromStdString(row.params()));
            item->setToolTip(item->text());
            item->setForeground(palette().color(QPalette::PlaceholderText));
        } else if (col.rfind("param.", 0) == 0) {
            const double v = row.param(col.substr(6));
            if (!std::isinf(v)) item->setText(QString::fromStdString(kit::Format::paramValue(v)));
        } else if (col == "cagr") {
            const std::string text = kit::Format::signedPercent(m ? m->cagr : std::nullopt, 1);
            item->setText(QString::fromStdString(text));
            if (!text.empty() && text[0] == '+') item->setForeground(Palette::gainInk(palette()));
            else if (text.rfind("-", 0) == 0 || text.rfind("\u2212", 0) == 0) item->setForeground(Palette::lossInk(palette()));
        } else if (col == "sharpe") {
            item->setText(QString::fromStdString(kit::Format::ratio(m ? m->sharpe : std::nullopt, 2)));
        } else if (col == "maxDrawdown") {
            item->setText(QString::fromStdString(kit::Format::percent(m ? std::optional<double>(m->maxDrawdown) : std::nullopt, 1)));
        } else if (col == "trades") {
            item->setText(row.trades() < 0 ? QString::fromUtf8(kit::Format::dash) : QLocale().toString(qlonglong(row.trades())));
        } else if (col.rfind("figure.", 0) == 0) {
            for (auto f : kit::RunColumnFigures::all())
                if (RunColumns::figure(f) == col) item->setText(QString::fromStdString(kit::RunColumnFigures::text(f, row.digest)));
        } else if (col == "equity") {
            QVariantList values;
            if (auto s = input_.sparklines.find(row.id()); s != input_.sparklines.end())
                for (double v : s->second) values << v;
            item->setData(values, sparkRole);
        } else if (col == "data") {
            if (row.digest) {
                const std::string fp = row.fingerprint();
                item->setData(QString::fromStdString(fp), fingerprintRole);
                const bool differs = input_.openFingerprint && fp != *input_.openFingerprint && !input_.updates.count(fp);
                item->setData(differs, toneRole);
                item->setToolTip(QString::fromStdString(fp));
            }
        } else if (col == "created") {
            if (row.entry.created) {
                item->setText(QString::fromStdString(kit::RunTableText::runDate(*row.entry.created)));
                item->setToolTip(QString::fromStdString(kit::RunTableText::moment(*row.entry.created)));
                item->setForeground(palette().color(QPalette::PlaceholderText));
            }
        }
        const bool numeric = col == "cagr" || col == "sharpe" || col == "maxDrawdown" || col == "trades" ||
                             col.rfind("param.", 0) == 0 || col.rfind("figure.", 0) == 0;
        if (numeric) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setSizeHint(QSize(-1, rowHeight));
        items << item;
    }
    return items;
}

void RunTable::rebuild() {
    quiet_ = true;
    buildColumns();
    model_->removeRows(0, model_->rowCount());
    if (input_.grouping == kit::RunGrouping::none) {
        setRootIsDecorated(false);
        for (const auto& row : input_.rows) model_->appendRow(rowItems(row));
    } else {
        setRootIsDecorated(false);
        for (const auto& group : kit::RunTableText::groups(input_.rows, input_.grouping)) {
            auto* title = new QStandardItem(QString::fromStdString(group.title) + "  (" +
                                            QString::number(group.rows.size()) + ")");
            QFont f = font();
            f.setBold(true);
            title->setFont(f);
            title->setData(true, titleRole);
            title->setSelectable(false);
            title->setSizeHint(QSize(-1, rowHeight));
            QList<QStandardItem*> line{title};
            for (size_t i = 1; i < ids_.size(); ++i) {
                auto* filler = new QStandardItem;
                filler->setSelectable(false);
                line << filler;
            }
            model_->appendRow(line);
            for (const auto& row : group.rows) title->appendRow(rowItems(row));
            setFirstColumnSpanned(model_->rowCount() - 1, QModelIndex(), true);
        }
        expandAll();
    }
    applyArrangement();
    // The leading sort key's column shows the indicator.
    if (!input_.sortOrder.empty()) {
        for (size_t i = 0; i < ids_.size(); ++i) {
            auto key = sortKeyOf(ids_[i]);
            if (key && key->column == input_.sortOrder.front().column && key->param == input_.sortOrder.front().param &&
                key->figure == input_.sortOrder.front().figure) {
                header()->setSortIndicator(int(i), input_.sortOrder.front().reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
                break;
            }
        }
    }
    QItemSelection chosen;
    for (const auto& id : input_.selection) {
        const QModelIndex at = indexOf(id);
        if (at.isValid()) chosen.select(at, at.siblingAtColumn(model_->columnCount() - 1));
    }
    selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    quiet_ = false;
}

QModelIndex RunTable::indexOf(const std::string& id) const {
    const QString wanted = QString::fromStdString(id);
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QModelIndex top = model_->index(r, 0);
        if (top.data(idRole).toString() == wanted) return top;
        for (int c = 0; c < model_->rowCount(top); ++c) {
            const QModelIndex child = model_->index(c, 0, top);
            if (child.data(idRole).toString() == wanted) return child;
        }
    }
    return {};
}

std::vector<std::string> RunTable::shownIds() const {
    std::vector<std::string> out;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QModelIndex top = model_->index(r, 0);
        if (!top.data(titleRole).toBool()) out.push_back(top.data(idRole).toString().toStdString());
        for (int c = 0; c < model_->rowCount(top); ++c)
            out.push_back(model_->index(c, 0, top).data(idRole).toString().toStdString());
    }
    return out;
}

std::set<std::string> RunTable::selectedIds() const {
    std::set<std::string> out;
    for (const auto& index : selectionModel()->selectedRows()) {
        const QString id = index.data(idRole).toString();
        if (!id.isEmpty()) out.insert(id.toStdString());
    }
    return out;
}

std::optional<kit::RunSortKey> RunTable::sortKeyOf(const std::string& id) const {
    using C = kit::RunSortKey::Column;
    if (id == "script") return kit::RunSortKey{C::script};
    if (id == "params") return kit::RunSortKey{C::params};
    if (id == "cagr") return kit::RunSortKey{C::cagr};
    if (id == "sharpe") return kit::RunSortKey{C::sharpe};
    if (id == "maxDrawdown") return kit::RunSortKey{C::maxDrawdown};
    if (id == "trades") return kit::RunSortKey{C::trades};
    if (id == "data") return kit::RunSortKey{C::fingerprint};
    if (id == "created") return kit::RunSortKey{C::created};
    if (id.rfind("param.", 0) == 0) return kit::RunSortKey{C::param, false, id.substr(6)};
    for (auto f : kit::RunColumnFigures::all())
        if (RunColumns::figure(f) == id) return kit::RunSortKey{C::figure, false, {}, f};
    return std::nullopt;
}

void RunTable::headerClicked(int section) {
    if (section < 0 || size_t(section) >= ids_.size()) return;
    auto key = sortKeyOf(ids_[size_t(section)]);
    if (!key) return;
    std::vector<kit::RunSortKey> order = input_.sortOrder;
    auto same = [&](const kit::RunSortKey& k) {
        return k.column == key->column && k.param == key->param && k.figure == key->figure;
    };
    if (!order.empty() && same(order.front())) {
        order.front().reverse = !order.front().reverse;
    } else {
        order.erase(std::remove_if(order.begin(), order.end(), same), order.end());
        order.insert(order.begin(), *key);
        if (order.size() > 3) order.resize(3);
    }
    emit sortRequested(order);
}

void RunTable::headerMenu(const QPoint& pos) {
    QMenu menu(this);
    const auto specs = columnSpecs(input_.paramNames);
    for (size_t i = 0; i < specs.size(); ++i) {
        if (!specs[i].hideable) continue;
        QAction* a = menu.addAction(specs[i].title);
        a->setCheckable(true);
        a->setChecked(!header()->isSectionHidden(int(i)));
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            header()->setSectionHidden(int(i), !on);
            noteArrangement();
        });
    }
    menu.exec(header()->mapToGlobal(pos));
}

RunColumns::Arrangement RunTable::arrangement() const {
    RunColumns::Arrangement out;
    for (size_t i = 0; i < ids_.size(); ++i)
        out[ids_[i]] = RunColumns::Column{!header()->isSectionHidden(int(i)), header()->visualIndex(int(i)),
                                          header()->sectionSize(int(i))};
    return out;
}

void RunTable::noteArrangement() {
    if (quiet_) return;
    input_.columns = arrangement();
    emit arrangementEdited(input_.columns);
}

std::string RunTable::copiedText(const std::set<std::string>& names) const {
    auto columns = input_.columns;
    return kit::RunTableText::copied(input_.rows, names, input_.paramNames, [columns](const std::string& id) -> std::optional<bool> {
        auto it = columns.find(id);
        if (it == columns.end()) return std::nullopt;
        return it->second.shown;
    });
}

void RunTable::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        const auto chosen = selectedIds();
        if (!chosen.empty()) emit deleteRequested(chosen);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        const std::string text = copiedText(selectedIds());
        if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const auto chosen = selectedIds();
        for (const auto& r : input_.rows)
            if (chosen.count(r.id())) {
                emit openRequested(r.id());
                return;
            }
    }
    QTreeView::keyPressEvent(event);
}

void RunTable::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    std::set<std::string> names;
    const QString id = at.isValid() ? at.siblingAtColumn(0).data(idRole).toString() : QString();
    if (!id.isEmpty()) {
        const auto chosen = selectedIds();
        names = chosen.count(id.toStdString()) ? chosen : std::set<std::string>{id.toStdString()};
    }
    emit menuRequested(names, event->globalPos());
}

}  // namespace qm::app
