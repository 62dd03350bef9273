#pragma once
// The search field at the head of the Help menu: the headings of the language reference that
// match what is typed, each opening the help window there, and "Show All Help Topics", which opens
// the help window's own search with the text. (Linux menus have no search of their own.)
#include <QObject>
#include <QString>
#include <vector>

#include "kit/Editor/ReferenceModel.h"

class QLineEdit;
class QMenu;
class QAction;

namespace qm::app {

class QuillmarApp;

class HelpMenuSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int shownHeadings = 8;

    // Puts the field at the head of the menu; the search lives as long as the menu.
    static HelpMenuSearch* install(QMenu& help, QuillmarApp& app);
    QLineEdit* field() const { return field_; }
    // The titles of the heading actions shown now.
    QStringList shownTitles() const;
    void setText(const QString& text);
    // "Show All Help Topics": the help window's search with the text typed.
    void showAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpMenuSearch(QMenu& help, QuillmarApp& app);
    void update();
    QMenu& menu_;
    QuillmarApp& app_;
    QLineEdit* field_;
    QAction* fieldAction_;
    QAction* showAll_;
    QAction* separator_;
    std::vector<QAction*> headings_;
    // The headings of the application's reference, made again when it changes.
    std::vector<kit::HelpHeading> allHeadings_;
};

}  // namespace qm::app
