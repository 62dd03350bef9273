#include "app/Design/AppearanceInks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeWidget>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <vector>

#include "app/Design/Palette.h"
#include "kit/Design/PaletteValues.h"

namespace qm::app {

namespace {

constexpr std::array groups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};

bool isTextRole(QPalette::ColorRole role) {
    return role == QPalette::WindowText || role == QPalette::Text || role == QPalette::ButtonText ||
           role == QPalette::BrightText || role == QPalette::HighlightedText || role == QPalette::PlaceholderText ||
           role == QPalette::ToolTipText || role == QPalette::Link || role == QPalette::LinkVisited;
}

// One design colour as the old and the new palette resolve it; `ink` for a colour meant for text.
struct Resolved {
    QColor before, after;
    bool ink;
    int role = -1;  // the palette role it is, if any
};

void addPaletteColours(std::vector<Resolved>& out, const QPalette& b, const QPalette& a) {
    using P = Palette;
    out.push_back({P::primary(b), P::primary(a), true});
    out.push_back({P::secondary(b), P::secondary(a), true});
    out.push_back({P::tertiary(b), P::tertiary(a), true});
    out.push_back({P::quaternary(b), P::quaternary(a), true});
    // The text levels as drawn, opaque, on the window and on the text background.
    for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base})
        for (auto level : {&P::secondary, &P::tertiary, &P::quaternary})
            out.push_back({P::over(level(b), b.color(ground)), P::over(level(a), a.color(ground)), true});
    out.push_back({P::separator(b), P::separator(a), false});
    out.push_back({P::cardFill(b), P::cardFill(a), false});
    out.push_back({P::cardEdge(b), P::cardEdge(a), false});
    out.push_back({P::accent(b), P::accent(a), false});
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        for (QPalette::ColorGroup g : groups) out.push_back({b.color(g, r), a.color(g, r), isTextRole(r), role});
    }
}

void addPairs(std::vector<Resolved>& out, bool darkBefore, bool darkAfter) {
    using V = kit::PaletteValues;
    const auto add = [&](const kit::ColorPair& pair, bool ink) {
        out.push_back({Palette::rgb(pair.in(darkBefore)), Palette::rgb(pair.in(darkAfter)), ink});
    };
    for (const auto& pair : {V::gain, V::loss, V::warning, V::benchmark}) add(pair, false);
    for (const auto& pair : {V::accentInk, V::lossInk, V::warningInk}) add(pair, true);
    for (int i = 0; i < int(V::seriesLight.size()); ++i) add(V::series(i), false);
}

// The colour an item's role holds as a brush or a colour; none when it holds neither.
std::optional<QColor> colourOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QBrush) return value.value<QBrush>().color();
    if (value.typeId() == QMetaType::QColor) return value.value<QColor>();
    return std::nullopt;
}

// The item colours a model that keeps what it is given holds (a table, tree or list of items), from
// `parent` down, followed from `before` to `after`.
void followItems(QAbstractItemModel& model, const QModelIndex& parent, const QPalette& before, const QPalette& after) {
    for (int r = 0; r < model.rowCount(parent); ++r)
        for (int c = 0; c < model.columnCount(parent); ++c) {
            const QModelIndex index = model.index(r, c, parent);
            for (auto [role, paletteRole] : {std::pair{Qt::ForegroundRole, QPalette::Text}, {Qt::BackgroundRole, QPalette::Base}}) {
                const QVariant value = index.data(role);
                const auto colour = colourOf(value);
                if (!colour) continue;
                if (auto now = AppearanceInks::follow(*colour, paletteRole, before, after)) {
                    QBrush brush = value.typeId() == QMetaType::QBrush ? value.value<QBrush>() : QBrush(*colour);
                    brush.setColor(*now);
                    model.setData(index, brush, role);
                }
            }
            if (c == 0 && model.hasChildren(index)) followItems(model, index, before, after);
        }
}

// The model of an item view whose cells keep the colours they were given.
QAbstractItemModel* itemStore(QWidget* w) {
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!view || !view->model()) return nullptr;
    if (qobject_cast<QTableWidget*>(w) || qobject_cast<QTreeWidget*>(w) || qobject_cast<QListWidget*>(w) ||
        qobject_cast<QStandardItemModel*>(view->model()))
        return view->model();
    return nullptr;
}

}  // namespace

std::optional<QColor> AppearanceInks::follow(const QColor& colour, QPalette::ColorRole role, const QPalette& before,
                                             const QPalette& after) {
    std::vector<Resolved> known;
    addPaletteColours(known, before, after);
    addPairs(known, Palette::isDark(before), Palette::isDark(after));
    const QRgb wanted = colour.rgba();
    // The colours it may stand for, then those of its kind (ink in a text role) when they differ.
    std::vector<const Resolved*> matches;
    for (const Resolved& r : known)
        if (r.before.rgba() == wanted) matches.push_back(&r);
    const auto single = [](const std::vector<const Resolved*>& m) -> std::optional<QColor> {
        if (m.empty()) return std::nullopt;
        for (const Resolved* r : m)
            if (r->after.rgba() != m.front()->after.rgba()) return std::nullopt;
        return m.front()->after;
    };
    if (matches.empty() && colour.alpha() < 255) {
        // A design colour at an opacity of its own (an area's tint): the colour at that opacity.
        QColor opaque = colour;
        opaque.setAlpha(255);
        auto now = follow(opaque, role, before, after);
        if (!now) return std::nullopt;
        now->setAlpha(colour.alpha());
        return now;
    }
    if (matches.empty()) return std::nullopt;
    std::optional<QColor> now = single(matches);
    if (!now) {
        // The palette's own colour for the role it is set for.
        std::vector<const Resolved*> same;
        for (const Resolved* r : matches)
            if (r->role == int(role)) same.push_back(r);
        now = single(same);
    }
    if (!now) {
        std::vector<const Resolved*> kind;
        for (const Resolved* r : matches)
            if (r->ink == isTextRole(role)) kind.push_back(r);
        now = single(kind);
    }
    if (!now || now->rgba() == wanted) return std::nullopt;
    return now;
}

std::optional<QPalette> AppearanceInks::followed(const QPalette& own, const QPalette& before, const QPalette& after) {
    QPalette out = own;
    bool changed = false;
    const auto mask = own.resolveMask();
    for (QPalette::ColorGroup g : groups)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            // The bit Qt keeps for each colour a palette sets itself.
            if (!(mask & (QPalette::ResolveMask(1) << (int(g) * QPalette::NColorRoles + role)))) continue;
            if (auto now = follow(own.color(g, r), r, before, after)) {
                QBrush brush = own.brush(g, r);
                brush.setColor(*now);
                out.setBrush(g, r, brush);
                changed = true;
            }
        }
    if (!changed) return std::nullopt;
    return out;
}

AppearanceInks::AppearanceInks(QObject* parent) : QObject(parent), last_(QApplication::palette()) {
    parent->installEventFilter(this);
}

void AppearanceInks::install() {
    static QPointer<AppearanceInks> installed;
    if (!qApp || installed) return;
    installed = new AppearanceInks(qApp);
}

bool AppearanceInks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) followAll();
    return QObject::eventFilter(watched, event);
}

void AppearanceInks::followAll() {
    const QPalette now = QApplication::palette();
    const QPalette before = last_;
    last_ = now;
    if (Palette::isDark(before) == Palette::isDark(now) && before == now) return;
    std::vector<QAbstractItemModel*> stores;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* store = itemStore(w); store && std::find(stores.begin(), stores.end(), store) == stores.end())
            stores.push_back(store);
        // A widget with a style sheet of its own keeps the palette the sheet was first applied over
        // until the sheet is applied again.
        if (w->testAttribute(Qt::WA_StyleSheet) && !w->styleSheet().isEmpty()) w->setStyleSheet(w->styleSheet());
        if (!w->testAttribute(Qt::WA_SetPalette)) continue;
        if (auto p = followed(w->palette(), before, now)) w->setPalette(*p);
    }
    for (QAbstractItemModel* store : stores) followItems(*store, QModelIndex(), before, now);
}

}  // namespace qm::app
