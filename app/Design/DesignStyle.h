#pragma once
// The application's style: the platform's own, with
// - a check box's square outlined readably on a dark palette. The common styles draw that outline a
//   shade darker than the window colour, which on a dark palette all but vanishes against the box's
//   dark field; a light palette is left as the platform draws it;
// - a text field's and a spin box's (a time field's) edge drawn readably on a dark palette, for the
//   same reason;
// - a date field with a calendar drawn as one field with its arrow inside, as a combo box's arrow is
//   drawn, where the common styles give the arrow a raised button of its own, lighter than the field
//   on a dark palette;
// - a button that opens a menu ("Export", "Group") drawing its arrow in room of its own after the
//   text, a gap apart, where the common styles draw it over the text's last letters;
// - the titles of a table's figure columns over the figures' edge, and room inside every cell of a
//   styled table either side of its text (see TableStyle);
// - a styled header's strip after a last column that keeps its own width drawn as an empty section,
//   where the common styles draw their plain empty area unlike the sections beside it;
// - a styled table's sort mark as a small chevron in its title's own room: beside the title where
//   the column has room to spare, else just above it, so it takes no width of its own: a column is
//   as wide as its title and cells need whichever column is sorted, and widths don't move when the
//   user sorts by another;
// - a combo box's current text, where wider than the box's field, cut with an ellipsis at its end,
//   where the common styles clip it mid-letter;
// - a push button's icon a callout's gap (8) before its text, where the common styles leave 4, which
//   a symbol filling its box to the edge (an open lock's shackle) all but closes;
// - a push button's label with room either side of it (10), where the common styles leave 4 and the
//   text all but touches the button's edge;
// - an alert's symbol (a warning's triangle, an error's octagon, a note's circle) as the design's
//   own glyph in its colour for the appearance, where the common styles give an old bitmap;
// - a dialog's buttons without icons, every one alike: the common styles give the standard ones
//   (Cancel, OK) an icon and leave the others (Rename, Move to Trash) without;
// - the menu bar's item the keys stand on (after Alt, moved by the arrows) drawn as the open menu's
//   is, where the common styles mark it only while its menu is open and leave a keyboard user
//   nothing to see;
// - a disabled menu item's text drawn once, in the disabled colour: the common styles etch it, a
//   second copy a pixel down and right in the palette's light shade, which on a dark palette shows as
//   a blurred double of every dimmed item ("Report a Wrong Result…" in the Help menu);
// - placeholder text that reads: a desktop theme that gives a dark palette without its own
//   placeholder colour leaves the light palette's half-black one, all but invisible on a dark field;
// - a disabled control's text dimmed but still readable: the common light palette greys it to about
//   1.7:1 on the window ("No comparison" over a lone run's figures), too faint to read;
// - the colours views set in their widgets' palettes following a change of appearance
//   (AppearanceInks), from the moment it is the application's style.
#include <algorithm>
#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QIcon>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleOptionToolButton>

#include "app/Design/AppearanceInks.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TableStyle.h"

namespace qm::app {

class DesignStyle : public QProxyStyle {
public:
    // `base`: the style drawn through (owned); the application's default style when none.
    explicit DesignStyle(QStyle* base = nullptr) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override {
        if (element == PE_IndicatorHeaderArrow && isStyledHeader(option, widget)) {
            drawSortMark(*qstyleoption_cast<const QStyleOptionHeader*>(option), painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_FrameLineEdit && option && painter && Palette::isDark(option->palette)) {
            // A field's edge on a dark palette: the style's own is as dark as the field.
            if (option->state & State_HasFocus) return;
            drawFieldEdge(option, painter);
            return;
        }
        if (element != PE_IndicatorCheckBox || !option || !painter || !Palette::isDark(option->palette)) return;
        // A box with the keyboard's focus keeps the style's focus outline.
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Palette::withAlpha(option->palette.color(QPalette::WindowText), enabled ? 0.5 : 0.25), 1));
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }

    // A field's edge on a dark palette, around the option's whole rect.
    static void drawFieldEdge(const QStyleOption* option, QPainter* painter) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Palette::withAlpha(option->palette.color(QPalette::WindowText),
                                                (option->state & State_Enabled) ? 0.35 : 0.18), 1));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
    }

    void polish(QPalette& palette) override {
        QProxyStyle::polish(palette);
        readablePlaceholders(palette);
        readableDisabledText(palette);
    }
    void polish(QApplication* application) override {
        QProxyStyle::polish(application);
        AppearanceInks::install();
    }
    using QProxyStyle::polish;

    // The first mix from `from` towards `to`, in steps of 2 % from `first` %, for which `reads`
    // holds; `to` itself when none does.
    template <class Reads>
    static QColor firstMixThatReads(const QColor& from, const QColor& to, int first, const Reads& reads) {
        for (int step = first; step <= 100; step += 2) {
            const double t = step / 100.0;
            const QColor mixed = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                                  float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                                  float(from.blueF() + (to.blueF() - from.blueF()) * t));
            if (reads(mixed)) return mixed;
        }
        return to;
    }

    // The least contrast placeholder text keeps with the field and the window it is drawn on: that
    // of text.
    static constexpr double placeholderContrast = 4.5;

    // Gives each colour group whose placeholder colour, as drawn on its field, stands below the least
    // contrast the text colour taken towards the field only as far as still reads on the field and
    // on the window; a placeholder that reads on its field is kept.
    static void readablePlaceholders(QPalette& palette) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor field = palette.color(group, QPalette::Base), window = palette.color(group, QPalette::Window);
            const QColor text = palette.color(group, QPalette::Text);
            auto reads = [&](const QColor& c) {
                return Palette::contrast(Palette::over(c, field), field) >= placeholderContrast &&
                       Palette::contrast(Palette::over(c, window), window) >= placeholderContrast;
            };
            // A theme's own placeholder that reads on its field is the theme's choice.
            const QColor own = palette.color(group, QPalette::PlaceholderText);
            if (Palette::contrast(Palette::over(own, field), field) >= placeholderContrast) continue;
            // From faint to full: the first mix of text and field that reads.
            palette.setColor(group, QPalette::PlaceholderText, firstMixThatReads(field, text, 10, reads));
        }
    }

    // The least contrast a disabled control's text keeps with the ground it is drawn on: below the
    // 4.5 of text, so that it still reads as dimmed, and no lower than a graphic's marks (3).
    static constexpr double disabledContrast = 3.0;

    // Gives each disabled text colour that stands below the least contrast on its own ground or on
    // the window (a borderless button draws on the window) the first mix from it towards the
    // enabled text that reaches it; a theme's disabled colour that reads is kept.
    static void readableDisabledText(QPalette& palette) {
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {{QPalette::WindowText, QPalette::Window},
                                                                            {QPalette::ButtonText, QPalette::Button},
                                                                            {QPalette::Text, QPalette::Base}};
        const QColor window = palette.color(QPalette::Disabled, QPalette::Window);
        for (const auto& [role, groundRole] : roles) {
            const QColor ground = palette.color(QPalette::Disabled, groundRole);
            auto reads = [&](const QColor& c) {
                return Palette::contrast(Palette::over(c, ground), ground) >= disabledContrast &&
                       Palette::contrast(Palette::over(c, window), window) >= disabledContrast;
            };
            const QColor own = palette.color(QPalette::Disabled, role);
            if (reads(own)) continue;
            const QColor from = Palette::over(own, window), text = Palette::over(palette.color(QPalette::Active, role), window);
            palette.setColor(QPalette::Disabled, role, firstMixThatReads(from, text, 2, reads));
        }
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override {
        const QString symbol = alertSymbol(icon);
        if (symbol.isEmpty()) return QProxyStyle::standardIcon(icon, option, widget);
        const QPalette palette = option ? option->palette : widget ? widget->palette() : QApplication::palette();
        const QColor color = icon == SP_MessageBoxWarning    ? Palette::warning(palette)
                             : icon == SP_MessageBoxCritical ? Palette::loss(palette)
                                                             : Palette::accent(palette);
        return Symbols::icon(symbol, color, proxy()->pixelMetric(PM_MessageBoxIconSize, option, widget));
    }

    // The design's symbol for an alert's icon; empty for any other.
    static QString alertSymbol(StandardPixmap icon) {
        switch (icon) {
        case SP_MessageBoxWarning: return QStringLiteral("exclamationmark.triangle.fill");
        case SP_MessageBoxCritical: return QStringLiteral("xmark.octagon.fill");
        case SP_MessageBoxInformation: return QStringLiteral("info.circle.fill");
        default: return {};
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        if (hint == SH_EtchDisabledText && qobject_cast<const QMenu*>(widget)) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    // The room a menu button's arrow takes after its text: the gap, the arrow, the margin after it.
    static constexpr int menuArrowGap = 6;
    static constexpr int menuArrowSize = 8;
    static constexpr int menuArrowRoom = menuArrowGap + menuArrowSize + 2;

    static bool hasMenuArrowRoom(const QStyleOption* option) {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        return button && (button->features & QStyleOptionToolButton::HasMenu) &&
               !(button->features & QStyleOptionToolButton::MenuButtonPopup) &&
               button->toolButtonStyle != Qt::ToolButtonIconOnly && !button->text.isEmpty();
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override {
        // The common styles leave an item's text one pixel more than this from its cell's edges, and
        // a header's title this much from its section's.
        if (metric == PM_FocusFrameHMargin && TableStyle::isStyled(widget)) return TableStyle::cellMargin - 1;
        if (metric == PM_HeaderMargin && TableStyle::isStyled(widget)) return TableStyle::cellMargin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_HeaderSection && isStyledHeader(option, widget)) {
            // The sort mark stands above the title, taking no width beside it.
            QStyleOptionHeader plain(*qstyleoption_cast<const QStyleOptionHeader*>(option));
            plain.sortIndicator = QStyleOptionHeader::None;
            // A symbol standing for a title keeps to the height of the written titles beside it.
            if (plain.text.isEmpty()) plain.icon = QIcon();
            return QProxyStyle::sizeFromContents(type, &plain, size, widget);
        }
        if (type == CT_ToolButton && hasMenuArrowRoom(option)) s.rwidth() += menuArrowRoom;
        if (type == CT_PushButton && hasIconAndText(option)) s.rwidth() += iconTextGap - commonIconTextGap;
        if (type == CT_PushButton && hasText(option)) {
            // Room either side of the label; the common styles leave it a few pixels from the edge.
            int label = size.width();
            if (hasIconAndText(option)) label += iconTextGap - commonIconTextGap;
            s.setWidth(std::max(s.width(), label + 2 * pushButtonPadding));
        }
        return s;
    }

    // The room between a push button's label (its text, with the icon before it) and either edge.
    static constexpr int pushButtonPadding = 10;

    static bool hasText(const QStyleOption* option) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        return button && !button->text.isEmpty();
    }

    // The gap between a push button's icon and its text, and the one the common styles leave.
    static constexpr int iconTextGap = 8;
    static constexpr int commonIconTextGap = 4;

    static bool hasIconAndText(const QStyleOption* option) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        return button && !button->icon.isNull() && !button->text.isEmpty() &&
               !(button->features & QStyleOptionButton::HasMenu);
    }

    // A styled header's sort mark: a chevron in its box, pointing up as the platform's mark for the
    // same order does, in the title's colour.
    static void drawSortMark(const QStyleOptionHeader& header, QPainter* painter) {
        const QRectF box = QRectF(header.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool up = header.sortIndicator == QStyleOptionHeader::SortUp;
        const QPointF points[] = {QPointF(box.left(), up ? box.bottom() : box.top()),
                                  QPointF(box.center().x(), up ? box.top() : box.bottom()),
                                  QPointF(box.right(), up ? box.bottom() : box.top())};
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(header.palette.color(QPalette::ButtonText), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(points, 3);
        painter->restore();
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override {
        if (control == CC_SpinBox) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            // A spin box's (a time field's) edge on a dark palette, as a text field's: the common
            // styles draw it around the field and its arrows as dark as the field.
            const auto* box = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
            if (box && box->frame && painter && Palette::isDark(option->palette) && !(option->state & State_HasFocus))
                drawFieldEdge(option, painter);
            return;
        }
        if (control == CC_ComboBox && isDateField(option, widget)) {
            drawDateField(*qstyleoption_cast<const QStyleOptionComboBox*>(option), painter, widget);
            return;
        }
        if (control != CC_ToolButton || !hasMenuArrowRoom(option)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        // The bevel as the platform draws it, then the label in the room left of the arrow.
        QStyleOptionToolButton bevel(*button);
        bevel.features &= ~QStyleOptionToolButton::HasMenu;
        bevel.text.clear();
        bevel.icon = QIcon();
        QProxyStyle::drawComplexControl(control, &bevel, painter, widget);
        const int frame = proxy()->pixelMetric(PM_DefaultFrameWidth, option, widget);
        QStyleOptionToolButton label(*button);
        label.rect = button->rect.adjusted(frame, frame, -frame - menuArrowRoom, -frame);
        label.features &= ~QStyleOptionToolButton::HasMenu;
        proxy()->drawControl(CE_ToolButtonLabel, &label, painter, widget);
        QStyleOptionToolButton arrow(*button);
        const QRect r = button->rect;
        arrow.rect = QRect(r.right() - frame - 1 - menuArrowSize, r.center().y() - menuArrowSize / 2 + 1, menuArrowSize,
                           menuArrowSize);
        arrow.rect = visualRect(button->direction, button->rect, arrow.rect);
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }

    // A date field that opens a calendar draws itself as an editable combo box.
    static bool isDateField(const QStyleOption* option, const QWidget* widget) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        return combo && combo->editable && widget && widget->inherits("QDateTimeEdit");
    }

    // A date field: the text field's own panel and edge over the whole box, and the arrow inside it
    // in the text's colour, a combo box's arrow's size.
    void drawDateField(const QStyleOptionComboBox& combo, QPainter* painter, const QWidget* widget) const {
        QStyleOptionFrame field;
        field.QStyleOption::operator=(combo);
        field.lineWidth = combo.frame ? proxy()->pixelMetric(PM_DefaultFrameWidth, &combo, widget) : 0;
        field.midLineWidth = 0;
        field.features = QStyleOptionFrame::None;
        if (combo.frame) proxy()->drawPrimitive(PE_PanelLineEdit, &field, painter, widget);
        else painter->fillRect(combo.rect, combo.palette.brush(QPalette::Base));
        const QRect room = proxy()->subControlRect(CC_ComboBox, &combo, SC_ComboBoxArrow, widget);
        QStyleOption arrow(combo);
        arrow.rect = QRect(room.center().x() - menuArrowSize / 2 + 1, room.center().y() - menuArrowSize / 2 + 1,
                           menuArrowSize, menuArrowSize);
        arrow.palette.setColor(QPalette::ButtonText, combo.palette.color(QPalette::Text));
        arrow.state &= ~(State_Sunken | State_MouseOver);
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override {
        if (element == CE_Header && drawStyledHeader(option, painter, widget)) return;
        if (element == CE_HeaderEmptyArea && drawStyledHeaderStrip(option, painter, widget)) return;
        // A column of figures carries its title over the figures' edge.
        if (element == CE_HeaderLabel) {
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
                if (auto align = TableStyle::titleAlignment(qobject_cast<const QHeaderView*>(widget), header->section)) {
                    QStyleOptionHeader shifted(*header);
                    shifted.textAlignment = *align;
                    QProxyStyle::drawControl(element, &shifted, painter, widget);
                    return;
                }
            }
        }
        if (element == CE_PushButtonLabel && hasIconAndText(option) && drawIconAndText(option, painter, widget)) return;
        // The menu bar walked by keys (Alt, then the arrows) shows the menu it stands on as a menu
        // opened with the mouse shows it.
        if (element == CE_MenuBarItem && (option->state & State_Selected) && !(option->state & State_Sunken) && widget &&
            widget->hasFocus()) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem current(*item);
                current.state |= State_Sunken;
                QProxyStyle::drawControl(element, &current, painter, widget);
                return;
            }
        }
        if (element == CE_ComboBoxLabel) {
            if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
                combo && !combo->editable && !combo->currentText.isEmpty()) {
                QStyleOptionComboBox cut(*combo);
                cut.currentText = elidedComboText(*combo, widget);
                QProxyStyle::drawControl(element, &cut, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    static bool isStyledHeader(const QStyleOption* option, const QWidget* widget) {
        const auto* header = qobject_cast<const QHeaderView*>(widget);
        return header && header->orientation() == Qt::Horizontal && TableStyle::isStyled(header) &&
               qstyleoption_cast<const QStyleOptionHeader*>(option);
    }

    // The room a styled header's title is drawn in: the section less the header's margin all round,
    // none of it kept for the sort mark.
    QRect styledTitleRect(const QStyleOptionHeader& header, const QWidget* widget) const {
        const int margin = proxy()->pixelMetric(PM_HeaderMargin, &header, widget);
        return header.rect.adjusted(margin, margin, -margin, -margin);
    }

    // A styled header's section: the platform's bevel, the title in the whole of its room, and the
    // sort mark, when the section shows one, above the title.
    bool drawStyledHeader(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        if (!isStyledHeader(option, widget)) return false;
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        painter->save();
        painter->setClipRect(header->rect, Qt::IntersectClip);
        // A last section with the header's strip after it is drawn as one between two: its edge
        // stands between it and the strip.
        QStyleOptionHeader section(*header);
        if (const auto* view = qobject_cast<const QHeaderView*>(widget); view && hasStrip(view)) {
            if (section.position == QStyleOptionHeader::End) section.position = QStyleOptionHeader::Middle;
            else if (section.position == QStyleOptionHeader::OnlyOneSection) section.position = QStyleOptionHeader::Beginning;
        }
        proxy()->drawControl(CE_HeaderSection, &section, painter, widget);
        QStyleOptionHeader label(*header);
        label.rect = styledTitleRect(*header, widget);
        // A title that is a symbol alone (a narrow column of marks) stands in the middle of its
        // section, which may be narrower than the margins a written title keeps.
        if (header->text.isEmpty() && !header->icon.isNull()) {
            label.rect = header->rect;
            label.iconAlignment = Qt::AlignCenter;
        }
        if (label.rect.isValid()) proxy()->drawControl(CE_HeaderLabel, &label, painter, widget);
        if (header->sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeader mark(*header);
            mark.rect = sortMarkRect(*header, widget);
            proxy()->drawPrimitive(PE_IndicatorHeaderArrow, &mark, painter, widget);
        }
        painter->restore();
        return true;
    }

    // Whether a styled header's sections end short of its width, leaving a strip after the last.
    static bool hasStrip(const QHeaderView* header) {
        return header->orientation() == Qt::Horizontal && header->length() - header->offset() < header->viewport()->width();
    }

    // The strip of a styled header after its last section (a last column that keeps its own width):
    // an empty section, with the sections' ground and bottom rule, where the platform draws its
    // plain empty area, so the header runs on over the rows to the pane's edge as they do.
    bool drawStyledHeaderStrip(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        const auto* view = qobject_cast<const QHeaderView*>(widget);
        if (!view || view->orientation() != Qt::Horizontal || !TableStyle::isStyled(view) || !option || !painter) return false;
        QStyleOptionHeader strip;
        strip.QStyleOption::operator=(*option);
        strip.orientation = Qt::Horizontal;
        strip.state |= State_Horizontal | State_Raised;
        strip.state &= ~(State_Sunken | State_On | State_MouseOver);
        strip.position = QStyleOptionHeader::End;
        strip.section = -1;
        painter->save();
        painter->setClipRect(option->rect, Qt::IntersectClip);
        proxy()->drawControl(CE_HeaderSection, &strip, painter, widget);
        painter->restore();
        return true;
    }

    // The sort mark's box in a styled header's section: a small chevron centred over the title as it
    // is drawn (its widest line, set as the title is), in the margin above it.
    static constexpr int sortMarkWidth = 9, sortMarkHeight = 4;
    // The gap between a title and the mark beside it, and the width the two take beyond the title.
    static constexpr int sortMarkGap = 4, sortMarkRoom = sortMarkWidth + sortMarkGap;
    QRect sortMarkRect(const QStyleOptionHeader& header, const QWidget* widget) const {
        const QRect room = styledTitleRect(header, widget);
        int textWidth = 0;
        for (const QString& line : header.text.split(QChar('\n')))
            textWidth = std::max(textWidth, header.fontMetrics.horizontalAdvance(line));
        textWidth = std::min(textWidth, room.width());
        Qt::Alignment align = header.textAlignment;
        if (auto own = TableStyle::titleAlignment(qobject_cast<const QHeaderView*>(widget), header.section)) align = *own;
        const QRect text = QStyle::alignedRect(header.direction, align & Qt::AlignHorizontal_Mask,
                                               QSize(textWidth, room.height()), room);
        const int lines = int(header.text.count(QChar('\n'))) + 1;
        const int lineTop = room.center().y() + 1 - lines * header.fontMetrics.height() / 2;
        // Beside the title's first line, on the side away from the column's edge, where the column
        // has that room to spare; else just over the line (clear of its tallest letters), never over
        // the section's edge.
        const int gap = sortMarkGap;
        const int middle = lineTop + header.fontMetrics.height() / 2 - sortMarkHeight / 2;
        if (text.left() - room.left() >= sortMarkWidth + gap && (align & Qt::AlignRight))
            return QRect(text.left() - gap - sortMarkWidth, middle, sortMarkWidth, sortMarkHeight);
        if (room.right() - text.right() >= sortMarkWidth + gap && !(align & (Qt::AlignRight | Qt::AlignHCenter)))
            return QRect(text.right() + 1 + gap, middle, sortMarkWidth, sortMarkHeight);
        const int top = std::max(header.rect.top() + 2, lineTop - 1 - sortMarkHeight);
        return QRect(text.center().x() - sortMarkWidth / 2, top, sortMarkWidth, sortMarkHeight);
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override {
        if (isStyledHeader(option, widget)) {
            const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
            if (element == SE_HeaderLabel) return styledTitleRect(*header, widget);
            if (element == SE_HeaderArrow) return sortMarkRect(*header, widget);
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }

    // A push button's icon and text, centred as one label with the gap between them; false, drawing
    // nothing, when the label is wider than the button's contents.
    bool drawIconAndText(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        const QRect r = button->rect;
        const int textWidth = button->fontMetrics.boundingRect(r, Qt::TextShowMnemonic, button->text).width();
        const int iconWidth = button->iconSize.width();
        const int labelWidth = iconWidth + iconTextGap + textWidth;
        if (labelWidth > r.width()) return false;
        const int left = r.x() + (r.width() - labelWidth) / 2;
        QStyleOptionButton icon(*button);
        icon.text.clear();
        icon.rect = visualRect(button->direction, r, QRect(left, r.y(), iconWidth, r.height()));
        QProxyStyle::drawControl(CE_PushButtonLabel, &icon, painter, widget);
        QStyleOptionButton text(*button);
        text.icon = QIcon();
        text.rect = visualRect(button->direction, r, QRect(left + iconWidth + iconTextGap, r.y(), textWidth, r.height()));
        QProxyStyle::drawControl(CE_PushButtonLabel, &text, painter, widget);
        return true;
    }

    // A combo box's current text as it fits the box's field: whole, or cut with an ellipsis at its
    // end. The field is the one the common styles draw the label in, less its icon and the one-pixel
    // inset either side of the text.
    QString elidedComboText(const QStyleOptionComboBox& combo, const QWidget* widget) const {
        int width = proxy()->subControlRect(CC_ComboBox, &combo, SC_ComboBoxEditField, widget).width() - 2;
        if (!combo.currentIcon.isNull()) width -= combo.iconSize.width() + 4;
        return combo.fontMetrics.elidedText(combo.currentText, Qt::ElideRight, std::max(0, width));
    }
};

}  // namespace qm::app
