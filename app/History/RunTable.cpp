#include "app/History/RunTable.h"

#include "app/Design/DesignStyle.h"
#include "app/Design/EditCommands.h"

#include <utility>

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QSet>
#include <QStyledItemDelegate>
#include <cmath>
#include <unordered_map>

#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TableStyle.h"
#include "kit/Design/Format.h"
#include "kit/History/RunListing.h"
#include "kit/History/RunTableText.h"

namespace qm::app {

// A column of the runs table: the model below keeps them, so the type has the model's linkage.
struct RunColumnSpec {
    std::string id;
    QString title;
    int width;
    bool hideable;
    bool startsHidden;
    bool numeric;
};

namespace {

// A run's flag on its pole, its cloth filled; the flag column's title draws it in outline.
void paintFlag(QPainter& p, const QRect& r, const QColor& c, bool filled = true) {
    const QPointF o(r.left() + 1, r.center().y() - 6);
    p.setPen(QPen(c, 1.4));
    p.drawLine(o, o + QPointF(0, 12));
    QPainterPath flag;
    flag.moveTo(o);
    flag.lineTo(o + QPointF(8, 2.5));
    flag.lineTo(o + QPointF(0, 5.5));
    flag.closeSubpath();
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    } else {
        p.setPen(QPen(c, 1.1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawPath(flag);
}

// The flag column's title: the flag in outline, in the quiet colour of secondary text, so that the
// narrow first column reads as the place of the runs' flags and not as a stray gap.
// The box a flag is drawn in, the title's and the rows'.
constexpr QSize flagSize(10, 14);

QPixmap flagTitle(const QPalette& palette, qreal ratio) {
    const QSize size = flagSize;
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter q(&picture);
    q.setRenderHint(QPainter::Antialiasing);
    paintFlag(q, QRect(QPoint(0, 0), size), Palette::secondary(palette), false);
    return picture;
}

std::vector<RunColumnSpec> columnSpecs(const std::vector<std::string>& paramNames) {
    std::vector<RunColumnSpec> specs = {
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
    specs.push_back({"data", "Data", 130, true, false, false});
    specs.push_back({"created", "Date Run", 130, true, false, false});
    return specs;
}

}  // namespace

// The rows as the view reads them: a run per row, or, when grouped, a title row per section with
// the section's runs under it. Cell texts are made when first asked for and kept until the next
// input, so a rebuild costs little more than the sections, whatever the number of runs.
class RunRowsModel final : public QAbstractItemModel {
public:
    explicit RunRowsModel(RunTable* table) : QAbstractItemModel(table), table_(*table) {}

    void rebuild(const std::vector<RunColumnSpec>& specs) {
        beginResetModel();
        specs_ = specs;
        const auto& input = table_.input();
        const auto& rows = input.rows;
        ids_.clear();
        ids_.reserve(rows.size());
        for (const auto& r : rows) ids_.push_back(QString::fromStdString(r.id()));
        texts_.assign(rows.size(), {});
        groups_.clear();
        groupOfRow_.clear();
        placeOfRow_.clear();
        if (input.grouping != kit::RunGrouping::none) {
            groupOfRow_.assign(rows.size(), 0);
            placeOfRow_.assign(rows.size(), 0);
            for (auto& place : kit::RunTableText::groupPlaces(rows, input.grouping)) {
                const int g = int(groups_.size());
                for (size_t k = 0; k < place.rows.size(); ++k) {
                    groupOfRow_[place.rows[k]] = g;
                    placeOfRow_[place.rows[k]] = int(k);
                }
                groups_.push_back(Group{QString::fromStdString(place.title) + "  (" + QString::number(place.rows.size()) + ")",
                                        std::move(place.rows)});
            }
        }
        endResetModel();
    }

    bool grouped() const { return table_.input().grouping != kit::RunGrouping::none; }
    int groupCount() const { return grouped() ? int(groups_.size()) : 0; }
    bool isTitle(const QModelIndex& index) const { return index.isValid() && grouped() && index.internalId() == 0; }

    // The position in the input's rows of the run an index shows; -1 for a title.
    int64_t rowOf(const QModelIndex& index) const {
        if (!index.isValid()) return -1;
        if (!grouped()) return index.row();
        if (index.internalId() == 0) return -1;
        const auto& g = groups_[size_t(index.internalId() - 1)];
        return index.row() < int(g.rows.size()) ? int64_t(g.rows[size_t(index.row())]) : -1;
    }
    QModelIndex indexOfRow(size_t row, int column = 0) const {
        if (row >= ids_.size()) return {};
        if (!grouped()) return createIndex(int(row), column, quintptr(0));
        return createIndex(placeOfRow_[row], column, quintptr(groupOfRow_[row] + 1));
    }
    const QString& idOf(size_t row) const { return ids_[row]; }
    size_t size() const { return ids_.size(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (row < 0 || column < 0 || column >= int(specs_.size())) return {};
        if (!parent.isValid()) return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
        if (!isTitle(parent) || row >= rowCount(parent)) return {};
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid() || child.internalId() == 0) return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (!parent.isValid()) return grouped() ? int(groups_.size()) : int(ids_.size());
        if (parent.column() != 0 || !isTitle(parent)) return 0;
        return int(groups_[size_t(parent.row())].rows.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return int(specs_.size()); }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        if (isTitle(index)) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(specs_.size())) return {};
        if (role == Qt::DisplayRole) return specs_[size_t(section)].title;
        if (specs_[size_t(section)].id == "flag") {
            if (role == Qt::DecorationRole) return flagTitle(table_.header()->palette(), table_.devicePixelRatioF());
            if (role == Qt::ToolTipRole) return QStringLiteral("Flagged runs");
        }
        if (role == Qt::TextAlignmentRole)
            return int((specs_[size_t(section)].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (isTitle(index)) {
            if (role == RunTable::titleRole) return true;
            if (index.column() != 0) return {};
            if (role == Qt::DisplayRole) return groups_[size_t(index.row())].title;
            if (role == Qt::FontRole) {
                QFont f = table_.font();
                f.setBold(true);
                return f;
            }
            return {};
        }
        const int64_t at = rowOf(index);
        if (at < 0 || index.column() >= int(specs_.size())) return {};
        const size_t row = size_t(at);
        const kit::HistoryRow& r = table_.input().rows[row];
        const std::string& col = specs_[size_t(index.column())].id;
        switch (role) {
            case Qt::DisplayRole: return text(row, size_t(index.column()));
            case RunTable::idRole: return ids_[row];
            case RunTable::titleRole: return false;
            case Qt::TextAlignmentRole:
                return int((specs_[size_t(index.column())].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            case Qt::ForegroundRole: {
                const QColor c = foreground(row, size_t(index.column()));
                return c.isValid() ? QVariant(c) : QVariant();
            }
            case Qt::AccessibleTextRole: return spoken(r, col);
            case Qt::ToolTipRole: return toolTip(r, col);
            case RunTable::fingerprintRole:
                if (col == "data" && r.digest) return QString::fromStdString(r.fingerprint());
                return {};
            case RunTable::toneRole:
                if (col == "data" && r.digest) return differs(r);
                return {};
            default: return {};
        }
    }

    // The cell's text, made once per input.
    const QString& text(size_t row, size_t column) const {
        auto& cells = texts_[row];
        if (cells.empty()) {
            cells.resize(specs_.size());
            for (size_t c = 0; c < specs_.size(); ++c) cells[c] = makeText(table_.input().rows[row], specs_[c].id);
        }
        return cells[column];
    }

    // The ink of a text cell; invalid for the view's own.
    QColor foreground(size_t row, size_t column) const {
        const std::string& col = specs_[column].id;
        if (col == "params" && table_.input().rows[row].failure) return Palette::warningInk(table_.palette());
        if (col == "params" || col == "created") return table_.palette().color(QPalette::PlaceholderText);
        if (col == "cagr") {
            const QString& t = text(row, column);
            if (t.startsWith('+')) return Palette::gainInk(table_.palette());
            if (t.startsWith('-') || t.startsWith(QChar(0x2212))) return Palette::lossInk(table_.palette());
        }
        return {};
    }

    // What a painted cell (flag, equity line, data tag) reads as; empty for the text cells, which
    // read their text.
    QVariant spoken(const kit::HistoryRow& r, const std::string& col) const {
        if (col == "flag") return r.marks.flagged ? QStringLiteral("Flagged") : QStringLiteral("Not flagged");
        if (col == "data") {
            if (!r.digest) return QStringLiteral("No data recorded");
            const QString tag = QStringLiteral("Data: ") + dataTag(r);
            return differs(r) ? tag + QStringLiteral(", not the data open now") : tag;
        }
        if (col == "equity") {
            // A damaged run's line is not drawn, and not read.
            const auto* lines = table_.input().sparklines;
            if (!lines || r.failure) return QStringLiteral("No equity line");
            const auto found = lines->find(r.id());
            if (found == lines->end() || found->second.size() < 2) return QStringLiteral("No equity line");
            const double first = found->second.front(), last = found->second.back();
            QString says = last >= first ? QStringLiteral("Equity rose") : QStringLiteral("Equity fell");
            if (first > 0)
                says += QStringLiteral(" ") + QString::fromStdString(kit::Format::percent(std::abs(last / first - 1), 1));
            return says;
        }
        return {};
    }

    // The name of the library entry holding the run's data, or that no entry holds it.
    QString dataTag(const kit::HistoryRow& r) const {
        return QString::fromStdString(kit::RunTableText::dataText(r.fingerprint(), table_.input().dataNames));
    }

    bool differs(const kit::HistoryRow& r) const {
        const auto& input = table_.input();
        const std::string fp = r.fingerprint();
        return input.openFingerprint && fp != *input.openFingerprint && !input.updates.count(fp);
    }

private:
    struct Group {
        QString title;
        std::vector<size_t> rows;
    };

    QString makeText(const kit::HistoryRow& row, const std::string& col) const {
        const core::Metrics* m = row.digest && row.digest->metrics ? &*row.digest->metrics : nullptr;
        if (col == "script") return QString::fromStdString(row.entry.script);
        // A run that can't be read whole says why where its parameters would be.
        if (col == "params") return QString::fromStdString(row.failure ? *row.failure : row.params());
        if (col.rfind("param.", 0) == 0) {
            const double v = row.param(col.substr(6));
            return std::isinf(v) ? QString() : QString::fromStdString(kit::Format::paramValue(v));
        }
        if (col == "cagr") return QString::fromStdString(kit::Format::signedPercent(m ? m->cagr : std::nullopt, 1));
        if (col == "sharpe") return QString::fromStdString(kit::Format::ratio(m ? m->sharpe : std::nullopt, 2));
        if (col == "maxDrawdown")
            return QString::fromStdString(kit::Format::percent(m ? std::optional<double>(m->maxDrawdown) : std::nullopt, 1));
        if (col == "trades")
            return row.trades() < 0 ? QString::fromUtf8(kit::Format::dash) : QLocale().toString(qlonglong(row.trades()));
        if (col.rfind("figure.", 0) == 0) {
            for (auto f : kit::RunColumnFigures::all())
                if (RunColumns::figure(f) == col) return QString::fromStdString(kit::RunColumnFigures::text(f, row.digest.get()));
            return {};
        }
        if (col == "created" && row.entry.created) return QString::fromStdString(kit::RunTableText::runDate(*row.entry.created));
        return {};
    }

    QVariant toolTip(const kit::HistoryRow& row, const std::string& col) const {
        if (col == "script") {
            QString tip = QString::fromStdString(row.id());
            if (row.failure) tip += "\n" + QString::fromStdString(*row.failure);
            if (row.marks.note) tip += "\nNote: " + QString::fromStdString(*row.marks.note);
            QStringList tags;
            for (const auto& t : row.marks.tags) tags << QString::fromStdString(t);
            if (!tags.isEmpty()) tip += "\nTags: " + tags.join(", ");
            return tip;
        }
        if (col == "params") return QString::fromStdString(row.failure ? *row.failure : row.params());
        if (col == "data" && row.digest)
            return QString::fromStdString(kit::RunTableText::dataToolTip(row.fingerprint(), table_.input().dataNames));
        if (col == "created" && row.entry.created) return QString::fromStdString(kit::RunTableText::moment(*row.entry.created));
        return {};
    }

    const RunTable& table_;
    std::vector<RunColumnSpec> specs_;
    std::vector<QString> ids_;
    std::vector<Group> groups_;
    std::vector<int> groupOfRow_;
    std::vector<int> placeOfRow_;
    mutable std::vector<std::vector<QString>> texts_;
};

namespace {

// Paints the cells: each cell's content is drawn once into a picture kept in the pixmap cache under
// a key naming everything it shows, so a repaint of the same rows only copies pictures. The flag,
// the script with its marks, the equity line and the data tag are drawn here; titles as plain rows.
class RunCellDelegate : public QStyledItemDelegate {
public:
    RunCellDelegate(RunTable* table, RunRowsModel* model) : QStyledItemDelegate(table), table_(table), model_(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        const int64_t at = model_->rowOf(index);
        if (at < 0 || index.column() >= int(table_->identifiers().size())) {
            QStyledItemDelegate::paint(p, plain, index);
            return;
        }
        const size_t row = size_t(at);
        const kit::HistoryRow& r = table_->input().rows[row];
        const std::string& id = table_->identifiers()[size_t(index.column())];
        const bool selected = option.state & QStyle::State_Selected;
        // The selection's fill, as the style draws it behind an item.
        if (selected) {
            QStyleOptionViewItem back = plain;
            back.text.clear();
            back.features &= ~QStyleOptionViewItem::HasDisplay;
            QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &back, p, option.widget);
        }
        const QPalette& pal = option.palette;
        const QColor ink = selected ? pal.color(QPalette::HighlightedText) : Palette::primary(pal);
        const QColor dim = selected ? pal.color(QPalette::HighlightedText) : Palette::secondary(pal);
        const QSize size = option.rect.size();
        if (size.isEmpty()) return;

        // What the cell shows, as the picture's key and the function that draws it.
        QString key;
        std::function<void(QPainter&, const QRect&)> draw;
        const QString sizeKey = QString::number(size.width()) + 'x' + QString::number(size.height());
        if (id == "flag") {
            if (!r.marks.flagged) return;
            key = "F|" + sizeKey;
            // In the middle of the column, where the column's title draws its flag.
            draw = [](QPainter& q, const QRect& box) {
                paintFlag(q, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, flagSize, box), QColor(0xff, 0x95, 0x00));
            };
        } else if (id == "script") {
            const bool baseline = [&] {
                auto b = table_->input().baselines.find(r.entry.script);
                return b != table_->input().baselines.end() && b->second == r.id();
            }();
            QString tags;
            for (const auto& t : r.marks.tags) tags += QString::fromStdString(t) + QChar(0x1f);
            key = "S|" + sizeKey + '|' + ink.name(QColor::HexArgb) + '|' + dim.name(QColor::HexArgb) + '|' +
                  QString::number(int(bool(r.failure))) + QString::number(int(baseline)) + QString::number(int(bool(r.marks.note))) +
                  QString::number(int(selected)) + '|' + model_->text(row, size_t(index.column())) + '|' + tags;
            const QString script = model_->text(row, size_t(index.column()));
            const bool failed = bool(r.failure), noted = bool(r.marks.note);
            const std::vector<std::string> tagList = r.marks.tags;
            const QFont font = option.font;
            draw = [=](QPainter& q, const QRect& box) {
                int x = box.left();
                const int mid = box.center().y();
                if (failed) {
                    Symbols::paint(q, "exclamationmark.triangle.fill", Palette::warning(pal), QRectF(x, mid - 6, 12, 12));
                    x += 16;
                }
                QFont f = font;
                f.setWeight(QFont::Medium);
                q.setFont(f);
                q.setPen(ink);
                const QFontMetrics fm(f);
                // The marks keep their room after the name; a long name is cut short of them.
                const int marks = (baseline ? 13 : 0) + (noted ? 13 : 0) + 10 * int(tagList.size());
                const int w = std::min(fm.horizontalAdvance(script) + 2, std::max(0, box.right() - x - 5 - marks));
                q.drawText(QRect(x, box.top(), w + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                           fm.elidedText(script, Qt::ElideRight, w));
                x += w + 5;
                if (baseline) {
                    paintPin(q, QRectF(x, mid - 5, 10, 10), dim);
                    x += 13;
                }
                if (noted) {
                    paintNote(q, QRectF(x, mid - 5, 10, 10), dim);
                    x += 13;
                }
                // On a selected row a dot of the selection's own hue would vanish: each dot gets a
                // ring in the selection's text colour there.
                for (const auto& tag : tagList) {
                    if (x + 7 > box.right()) break;
                    if (selected) q.setPen(QPen(ink, 1.5));
                    else q.setPen(Qt::NoPen);
                    q.setBrush(Palette::tag(tag, pal));
                    q.drawEllipse(QRectF(x, mid - 3.5, 7, 7));
                    x += 10;
                }
            };
        } else if (id == "equity") {
            const auto* lines = table_->input().sparklines;
            // A damaged run's equity is not drawn: its daily values can't be trusted.
            if (!lines || r.failure) return;
            auto found = lines->find(r.id());
            if (found == lines->end() || found->second.size() < 2) return;
            const std::vector<double>* values = &found->second;
            key = "E|" + sizeKey + '|' + model_->idOf(row) + '|' + QString::number(values->size()) + '|' +
                  (selected ? ink.name(QColor::HexArgb) : QString());
            // On a selected row the gain or loss hue would all but vanish into the selection's fill:
            // the line takes the selection's text colour there, as the row's text does.
            draw = [values, pal, selected, ink](QPainter& q, const QRect& box) {
                const QRectF line(box.left(), box.center().y() - 7, box.width(), 14);
                double lo = values->front(), hi = lo;
                for (double v : *values) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                const double span = hi > lo ? hi - lo : 1;
                QPainterPath path;
                for (size_t i = 0; i < values->size(); ++i) {
                    const QPointF pt(line.left() + line.width() * double(i) / double(values->size() - 1),
                                     line.top() + line.height() * (1 - ((*values)[i] - lo) / span));
                    if (i == 0)
                        path.moveTo(pt);
                    else
                        path.lineTo(pt);
                }
                const bool up = values->front() <= values->back();
                q.setPen(QPen(selected ? ink : up ? Palette::gain(pal) : Palette::loss(pal), 1));
                q.setBrush(Qt::NoBrush);
                q.drawPath(path);
            };
        } else if (id == "data") {
            if (!r.digest) return;
            const QString fp = model_->dataTag(r);
            if (fp.isEmpty()) return;
            const bool differs = model_->differs(r);
            // The tag keeps its own colours on a selected row, on a chip of the table's ground: its
            // tint and words on the selection's fill would not read (the warning's ink all but
            // vanishes on it, and the selection's text colour on a tint of itself falls short).
            const QColor words = differs ? Palette::warningInk(pal) : Palette::primary(pal);
            const QColor tone = differs ? Palette::warning(pal) : Palette::secondary(pal);
            const QColor ground = pal.color(QPalette::Base);
            key = "D|" + sizeKey + '|' + words.name(QColor::HexArgb) + '|' + tone.name(QColor::HexArgb) + '|' +
                  ground.name(QColor::HexArgb) + '|' + QString::number(int(selected)) + '|' + fp;
            const double points = option.font.pointSizeF();
            const QFont face = option.font;
            draw = [=](QPainter& q, const QRect& box) {
                QFont f = face;
                f.setPointSizeF(points * 0.9);
                q.setFont(f);
                const int w = QFontMetrics(f).horizontalAdvance(fp) + 8;
                const QRectF tag(box.left(), box.center().y() - 8, std::min(w, box.width()), 16);
                q.setPen(Qt::NoPen);
                if (selected) {
                    q.setBrush(ground);
                    q.drawRoundedRect(tag, 4, 4);
                }
                q.setBrush(Palette::withAlpha(tone, 0.15));
                q.drawRoundedRect(tag, 4, 4);
                q.setPen(words);
                // A name wider than the column ends in an ellipsis; its tooltip has it whole. One that
                // fits is drawn as it is: eliding to its own rounded width would cut it.
                q.drawText(tag, Qt::AlignCenter,
                           w <= box.width() ? fp
                                            : QFontMetrics(f).elidedText(fp, Qt::ElideRight, std::max(0, box.width() - 8)));
            };
        } else {
            const QString& text = model_->text(row, size_t(index.column()));
            if (text.isEmpty()) return;
            QColor fg = model_->foreground(row, size_t(index.column()));
            if (selected || !fg.isValid()) fg = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
            const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            key = "T|" + sizeKey + '|' + fg.name(QColor::HexArgb) + '|' + QString::number(int(align)) + '|' + text;
            const QFont font = option.font;
            draw = [=](QPainter& q, const QRect& box) {
                // The room every styled table leaves either side of a cell's text.
                const QRect inner = box.adjusted(TableStyle::cellMargin, 0, -TableStyle::cellMargin, 0);
                q.setFont(font);
                q.setPen(fg);
                q.drawText(inner, int(align), QFontMetrics(font).elidedText(text, Qt::ElideRight, inner.width()));
            };
        }

        const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        key += '|' + QString::number(ratio) + '|' + option.font.key();
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap(size * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter q(&picture);
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::TextAntialiasing);
            // The flag keeps to the middle of its narrow column; the script, equity line and data tag
            // start where the column's title does.
            const int inset = id == "flag" ? 0 : (id == "script" || id == "equity" || id == "data") ? TableStyle::cellMargin : 0;
            const QRect box = QRect(QPoint(0, 0), size).adjusted(inset, 0, -inset, 0);
            draw(q, box);
            q.end();
            QPixmapCache::insert(key, picture);
        }
        p->drawPixmap(option.rect.topLeft(), picture);
    }

    // Rows of the shared table height; the width is that of the cell's text with its margins.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TableStyle::rowHeight(table_->font())};
    }

private:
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
    RunRowsModel* model_;
};

}  // namespace

RunTable::RunTable(QWidget* parent) : QTreeView(parent), model_(new RunRowsModel(this)) {
    setModel(model_);
    setObjectName("runsTable");
    setAccessibleName(QStringLiteral("Runs"));
    // The look every table shares: its rows' height, its titles and the room inside its cells.
    TableStyle::apply(this);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new RunCellDelegate(this, model_));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setRootIsDecorated(false);
    // Section titles span the row; runs under them are not indented, so the narrow flag column
    // keeps its whole flag.
    setIndentation(0);
    // The flag's column is as narrow as its flag; the style's least section width would leave a
    // wide empty band before the script.
    header()->setMinimumSectionSize(16);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::sectionClicked, this, &RunTable::headerClicked);
    connect(header(), &QWidget::customContextMenuRequested, this, &RunTable::headerMenu);
    connect(header(), &QHeaderView::sectionMoved, this, [this] { noteArrangement(); });
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // The table's own sharing of its width is no choice of the user's.
        if (fitting_) return;
        // The last shown column stretches to the table's edge: its width follows the table's.
        int last = -1;
        for (int v = header()->count() - 1; v >= 0 && last < 0; --v)
            if (!header()->isSectionHidden(header()->logicalIndex(v))) last = header()->logicalIndex(v);
        if (!quiet_ && column != last && column >= 0 && size_t(column) < ideal_.size()) ideal_[size_t(column)] = size;
        noteArrangement();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!quiet_) emit selectionEdited(selectedIds());
    });
    auto chosen = [this] { return !selectedIds().empty(); };
    EditCommands::of(this)
        .take(EditCommand::copy, [this] { copy(); }, chosen)
        .take(EditCommand::deleteSelection,
              [this] {
                  if (const auto names = selectedIds(); !names.empty()) emit deleteRequested(names);
              },
              chosen)
        .take(EditCommand::selectAll, [this] { selectAll(); },
              [this] { return selectedIds().size() < input_.rows.size(); });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& at) {
        // The run double-clicked opens, whatever was chosen before the click.
        if (const QString id = at.siblingAtColumn(0).data(idRole).toString(); !id.isEmpty()) {
            emit openRequested(id.toStdString());
            return;
        }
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
    // When only the chosen runs changed, the rows stay as they are: the keyboard keeps its place,
    // and the second press of a double click finds the row its first press chose.
    const bool sameRows = !ids_.empty() && input.rows == input_.rows && input.grouping == input_.grouping &&
                          input.sparklines == input_.sparklines && input.sortOrder == input_.sortOrder &&
                          input.columns == input_.columns && input.paramNames == input_.paramNames &&
                          input.openFingerprint == input_.openFingerprint && input.updates == input_.updates &&
                          input.baselines == input_.baselines && input.dataNames == input_.dataNames;
    input_ = std::move(input);
    if (!sameRows) {
        rebuild();
        return;
    }
    if (selectedIds() == input_.selection) return;
    const bool wasQuiet = std::exchange(quiet_, true);
    applySelection();
    quiet_ = wasQuiet;
}

void RunTable::applySelection() {
    QItemSelection chosen;
    if (!input_.selection.empty()) {
        QSet<QString> wanted;
        for (const auto& id : input_.selection) wanted.insert(QString::fromStdString(id));
        const int last = model_->columnCount() - 1;
        for (size_t i = 0; i < model_->size(); ++i)
            if (wanted.contains(model_->idOf(i))) {
                const QModelIndex at = model_->indexOfRow(i);
                chosen.select(at, at.siblingAtColumn(last));
            }
    }
    selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

void RunTable::buildColumns() {
    const auto specs = columnSpecs(input_.paramNames);
    std::vector<std::string> ids;
    for (const auto& s : specs) ids.push_back(s.id);
    const bool fresh = ids != ids_;
    ids_ = ids;
    model_->rebuild(specs);
    if (!fresh) return;
    // Quiet while the columns change, and as quiet as before afterwards: a rebuild that narrows the
    // rows must not hand the rows it still shows back as the whole selection.
    const bool wasQuiet = std::exchange(quiet_, true);
    for (size_t i = 0; i < specs.size(); ++i) {
        header()->moveSection(header()->visualIndex(int(i)), int(i));
        header()->resizeSection(int(i), specs[i].width);
        header()->setSectionHidden(int(i), specs[i].startsHidden);
    }
    header()->setSectionResizeMode(column("flag"), QHeaderView::Fixed);
    quiet_ = wasQuiet;
}

void RunTable::applyArrangement() {
    const bool wasQuiet = std::exchange(quiet_, true);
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
    quiet_ = wasQuiet;
}

void RunTable::rebuild() {
    quiet_ = true;
    // The row the keyboard is on stays the current one when it is still listed.
    const QString current = currentIndex().isValid() ? currentIndex().siblingAtColumn(0).data(idRole).toString() : QString();
    const std::vector<std::string> before = ids_;
    buildColumns();
    // The same columns start again from their ideal widths, not from the shares of the last fit.
    if (before == ids_ && ideal_.size() == ids_.size())
        for (size_t i = 0; i < ids_.size(); ++i)
            if (!header()->isSectionHidden(int(i))) header()->resizeSection(int(i), ideal_[i]);
    if (input_.grouping != kit::RunGrouping::none) {
        for (int g = 0; g < model_->groupCount(); ++g) setFirstColumnSpanned(g, QModelIndex(), true);
        expandAll();
    }
    applyArrangement();
    showSortIndicator();
    // A column of figures opens wide enough for its figures and its title (with the sort mark
    // beside it), whatever width it was given or kept from an arrangement saved over narrower
    // figures: a run's figures are never cut to an ellipsis; a wider width kept stays.
    TableStyle::widenToContents(this, [this](int c) {
        const QVariant align = model_->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        return !(Qt::Alignment(align.toInt()) & Qt::AlignRight);
    });
    if (const int sorted = header()->sortIndicatorSection(); sorted >= 0 && sorted < header()->count() &&
                                                             !header()->isSectionHidden(sorted)) {
        const int marked = TableStyle::titleWidth(header(), sorted, false) + DesignStyle::sortMarkRoom;
        if (header()->sectionSize(sorted) < marked) header()->resizeSection(sorted, marked);
    }
    // What the columns take with room to spare; a hidden column keeps what it had.
    std::vector<int> ideal(ids_.size());
    const auto specs = columnSpecs(input_.paramNames);
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (!header()->isSectionHidden(int(i))) ideal[i] = header()->sectionSize(int(i));
        else if (before == ids_ && i < ideal_.size()) ideal[i] = ideal_[i];
        else ideal[i] = i < specs.size() ? specs[i].width : header()->defaultSectionSize();
    }
    ideal_ = std::move(ideal);
    need_.assign(ids_.size(), 0);
    for (size_t i = 0; i < ids_.size(); ++i) need_[i] = needWidth(int(i));
    // A text column the user hasn't sized opens wide enough for its widest cell, up to twice its
    // own width: no name or parameter is cut while the pane has room for it.
    for (size_t i = 0; i < ids_.size() && i < specs.size(); ++i) {
        const std::string& id = ids_[i];
        if (id != "script" && id != "params" && id != "data") continue;
        const auto chosen = input_.columns.find(id);
        if (chosen != input_.columns.end() && chosen->second.width) continue;
        const int wide = std::max(specs[i].width, std::min(need_[i], 2 * specs[i].width));
        if (wide == ideal_[i]) continue;
        ideal_[i] = wide;
        if (!header()->isSectionHidden(int(i))) header()->resizeSection(int(i), wide);
    }
    fitColumns();
    applySelection();
    selectionModel()->setCurrentIndex(current.isEmpty() ? QModelIndex() : indexOf(current.toStdString()),
                                      QItemSelectionModel::NoUpdate);
    quiet_ = false;
}

int RunTable::idealWidth(int column) const {
    if (column < 0 || size_t(column) >= ideal_.size()) return header()->sectionSize(column);
    return ideal_[size_t(column)];
}

int RunTable::leastWidth(int column) const {
    const int ideal = idealWidth(column);
    const std::string& id = ids_[size_t(column)];
    // Figures, the flag and the date a run was made stay whole; the equity line draws in less.
    const QVariant align = model_->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    if (id == "flag" || (Qt::Alignment(align.toInt()) & Qt::AlignRight)) return ideal;
    if (id == "equity") return std::min(ideal, 56);
    if (id == "created") return std::min(ideal, std::max(sizeHintForColumn(column), header()->sectionSizeHint(column)));
    // A text column gives way down to its title, and never below a few letters (the script's name
    // keeps more); its cells are cut with an ellipsis, each whole in its tooltip.
    const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const int letters = id == "script" ? scriptLeastWidth : 72;
    return std::min(ideal, std::max(letters, header()->fontMetrics().horizontalAdvance(title) + 2 * TableStyle::cellMargin + 4));
}

int RunTable::needWidth(int column) const {
    const std::string& id = ids_[size_t(column)];
    const QVariant align = model_->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    // Figures and the flag take their ideal; the equity line and the date a run was made show
    // whole at their least, so the room they take beyond it is blank to give.
    if (id == "flag" || (Qt::Alignment(align.toInt()) & Qt::AlignRight)) return idealWidth(column);
    if (id == "equity" || id == "created") return leastWidth(column);
    int need = header()->sectionSizeHint(column);
    const auto& rows = input_.rows;
    if (id == "script") {
        QFont medium = font();
        medium.setWeight(QFont::Medium);
        const QFontMetrics fm(medium);
        // As the cell draws it: the warning mark, the name, then its pin, note and tag dots.
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const auto b = input_.baselines.find(row.entry.script);
            const bool baseline = b != input_.baselines.end() && b->second == row.id();
            const int marks = (baseline ? 13 : 0) + (row.marks.note ? 13 : 0) + 10 * int(row.marks.tags.size());
            need = std::max(need, 2 * TableStyle::cellMargin + (row.failure ? 16 : 0) +
                                      fm.horizontalAdvance(model_->text(r, size_t(column))) + 7 + marks + 2);
        }
    } else if (id == "data") {
        QFont small = font();
        small.setPointSizeF(font().pointSizeF() * 0.9);
        const QFontMetrics fm(small);
        for (const auto& row : rows)
            if (row.digest) need = std::max(need, 2 * TableStyle::cellMargin + fm.horizontalAdvance(model_->dataTag(row)) + 8);
    } else {
        for (size_t r = 0; r < rows.size(); ++r)
            need = std::max(need, 2 * TableStyle::cellMargin + fontMetrics().horizontalAdvance(model_->text(r, size_t(column))));
    }
    return need;
}

void RunTable::fitColumns() {
    if (fitting_ || ideal_.size() != ids_.size() || need_.size() != ids_.size() || ids_.empty()) return;
    fitting_ = true;
    std::vector<int> shown, ideal, least, need;
    for (int v = 0; v < header()->count(); ++v) {
        const int column = header()->logicalIndex(v);
        if (header()->isSectionHidden(column)) continue;
        shown.push_back(column);
        ideal.push_back(idealWidth(column));
        least.push_back(leastWidth(column));
        need.push_back(need_[size_t(column)]);
    }
    // The script's name says which run a row is: it keeps the width its name takes as far as the
    // other columns can give way down to their least, so the params and the data are cut first.
    const int room = viewport()->width();
    long others = 0;
    for (size_t k = 0; k < shown.size(); ++k)
        if (ids_[size_t(shown[k])] != "script") others += least[k];
    for (size_t k = 0; k < shown.size(); ++k)
        if (ids_[size_t(shown[k])] == "script")
            least[k] = std::max(least[k], int(std::min<long>(std::min(need[k], ideal[k]), room - others)));
    const std::vector<int> widths = TableStyle::shareWidth(ideal, least, need, room);
    for (size_t k = 0; k < shown.size(); ++k) header()->resizeSection(shown[k], widths[k]);
    fitting_ = false;
}

void RunTable::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    fitColumns();
}

QModelIndex RunTable::indexOf(const std::string& id) const {
    const QString wanted = QString::fromStdString(id);
    for (size_t i = 0; i < model_->size(); ++i)
        if (model_->idOf(i) == wanted) return model_->indexOfRow(i);
    return {};
}

int RunTable::groupCount() const { return model_->groupCount(); }

const kit::HistoryRow* RunTable::rowAt(const QModelIndex& index) const {
    const int64_t at = model_->rowOf(index);
    return at < 0 ? nullptr : &input_.rows[size_t(at)];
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

// The leading sort key's column shows the indicator; rows in no order show none (the header's own
// default would put it over the flag's title).
void RunTable::showSortIndicator() {
    if (input_.sortOrder.empty()) {
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    for (size_t i = 0; i < ids_.size(); ++i) {
        auto key = sortKeyOf(ids_[i]);
        if (key && key->column == input_.sortOrder.front().column && key->param == input_.sortOrder.front().param &&
            key->figure == input_.sortOrder.front().figure) {
            header()->setSortIndicator(int(i), input_.sortOrder.front().reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
            return;
        }
    }
}

void RunTable::headerClicked(int section) {
    if (section < 0 || size_t(section) >= ids_.size()) return;
    auto key = sortKeyOf(ids_[size_t(section)]);
    if (!key) {
        // A column that sorts nothing (the flag's): the header has moved its indicator there on
        // the click, over the column's title, while the rows keep their order. It goes back.
        showSortIndicator();
        return;
    }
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
        const int width = specs[i].width;
        connect(a, &QAction::toggled, this, [this, i, width](bool on) {
            header()->setSectionHidden(int(i), !on);
            // A column shown again takes its remembered width, never narrower than its title.
            if (on) {
                auto remembered = input_.columns.find(ids_[i]);
                const int wanted = remembered != input_.columns.end() && remembered->second.width && *remembered->second.width > 0
                                       ? *remembered->second.width
                                       : width;
                header()->resizeSection(int(i), std::max(wanted, header()->sectionSizeHint(int(i))));
            }
            noteArrangement();
            fitColumns();
        });
    }
    menu.exec(header()->mapToGlobal(pos));
}

RunColumns::Arrangement RunTable::arrangement() const {
    RunColumns::Arrangement out;
    for (size_t i = 0; i < ids_.size(); ++i) {
        const bool hidden = header()->isSectionHidden(int(i));
        // A hidden column has no width on screen: it keeps the one it had.
        // The column's own width, not its share of a narrow table.
        std::optional<int> width = idealWidth(int(i));
        if (hidden) {
            auto known = input_.columns.find(ids_[i]);
            width = known != input_.columns.end() ? known->second.width : std::nullopt;
        }
        out[ids_[i]] = RunColumns::Column{!hidden, header()->visualIndex(int(i)), width};
    }
    return out;
}

void RunTable::noteArrangement() {
    if (quiet_) return;
    input_.columns = arrangement();
    emit arrangementEdited(input_.columns);
}

std::string RunTable::copiedText(const std::set<std::string>& names) const {
    auto columns = input_.columns;
    return kit::RunTableText::copied(
        input_.rows, names, input_.paramNames,
        [columns](const std::string& id) -> std::optional<bool> {
            auto it = columns.find(id);
            if (it == columns.end()) return std::nullopt;
            return it->second.shown;
        },
        input_.dataNames);
}

void RunTable::copy() {
    const std::string text = copiedText(selectedIds());
    if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
}

void RunTable::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        const auto chosen = selectedIds();
        if (!chosen.empty()) emit deleteRequested(chosen);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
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
