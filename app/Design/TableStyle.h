#pragma once
// The one look of every table in the application: rows of one height taken from the table's font,
// no grid, alternate rows shaded, no row numbers, whole rows chosen, titles in the regular weight at
// the leading edge (a column of figures puts its title over its figures), cells on one line cut with
// an ellipsis, and the last shown column taking whatever width the table has to spare, so a table
// ends where its pane ends.
#include <QFont>
#include <QFrame>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QHeaderView;
class QTableView;
class QTableWidget;
class QTreeView;
class QWidget;

namespace qm::app {

namespace TableStyle {

// The height of a row for a table set in `font`.
int rowHeight(const QFont& font);
// The room a styled table leaves inside each cell on either side of its text, so a column of figures
// set to the right stands apart from a column of text set to the left beside it; its titles keep
// the same room.
inline constexpr int cellMargin = 8;
// Whether `widget` is a table, list or header given the look.
bool isStyled(const QWidget* widget);
// The width a header's title takes with the room either side of it, in its own font, its widest
// line for a title on more than one, and in a header that shows a sort mark the mark's room beside it
// (unless `markRoom` is false: the least a column squeezed for room takes, its mark then standing
// over its title).
int titleWidth(const QHeaderView* header, int section, bool markRoom = true);
// Gives a table the look; a caller sets its columns' widths afterwards as it likes.
void apply(QTableView* table);
// For a styled table whose caller sets every column's width, the last's too (columns lined up with
// another table's, say): the last column keeps the width it is given instead of taking the spare
// width or fitting its figures, and the rows' shading still runs on past it to the pane's edge.
void keepWidths(QTableView* table);
// The look and kept widths for a table set whole into a page, which scrolls for it: every column
// at the width its caller sets, one row chosen at a time, nothing edited, no scroll bars and no
// keyboard focus of its own.
void applyInPage(QTableView* table);
// The same look for a list or tree set out in columns.
void apply(QTreeView* tree);
// Widens each shown column that is narrower than its title or the cells it holds (the rows the
// header's resize precision samples) to their width, so no figure or title is cut while a caller's
// widths would cut it; a wider column keeps its width, and the last column, which takes the table's
// spare width, is left to the header.
void widenToContents(QTableView* table);
// The same for a list or tree set out in columns, leaving alone the columns `keep` names (say those
// whose width the user chose); the sort mark's room beside a title is the caller's to give (to the
// column it sorts by, say).
void widenToContents(QTreeView* tree, const std::function<bool(int column)>& keep = {});
// The width a table widget's column takes to show each of its cells' text whole in the cell's own
// font, with the cell's margins and frame either side: every row measured, none sampled.
int widestCell(const QTableWidget* table, int column);
// The widths of columns that would each take `ideal` and may each give way down to `least`, in
// `room`: every column its ideal while they all fit, else the widest brought down first, all to one
// width, none below its least (where the least don't fit, each column is at its least).
std::vector<int> shareWidth(const std::vector<int>& ideal, const std::vector<int>& least, int room);
// The same for columns of text whose cells take `need` drawn whole: while they all fit, every
// column its ideal; short of room, the blank that columns wider than their text leave goes first,
// each column giving the same share of its blank, so no text is cut while blank is left; shorter
// still, the columns are cut alike, each giving the same share of what it holds above its least
// (a column whose least is its ideal, a figure say, gives nothing). Where the least don't fit,
// each column is at its least.
std::vector<int> shareWidth(const std::vector<int>& ideal, const std::vector<int>& least, const std::vector<int>& need,
                            int room);
// The columns that step aside so that the rest fit in `room` at their `least` widths: `order` gives
// each column its place in the order in which columns step aside (none: the column always stays).
// The columns of one place go together, the lowest place first, only as many places as it takes and
// never every column; given room again they come back, the last to go first.
std::set<int> stepAside(const std::vector<int>& least, const std::vector<std::optional<int>>& order, int room);
// A title set on two lines, broken at the space nearest its middle, for a column narrower than the
// title on one line; the title itself when it has no space (a name such as "entry_level" never
// breaks inside).
QString titleOnTwoLines(const QString& title);
// Where the title of a styled header's column goes when its model leaves that to the view: over
// the figures' edge when the column's first row is set to the right, else nothing (the header's own
// alignment holds).
std::optional<Qt::Alignment> titleAlignment(const QHeaderView* header, int section);

}  // namespace TableStyle

// A thin rule between two parts of a pane, in the palette's mid tone so it reads as a divider in
// both appearances instead of a bright line on a dark window.
QFrame* divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

}  // namespace qm::app
