#pragma once
// What the example menus list and the words of the example fit sheet: the examples without a
// folder first, then one submenu per folder sorted by code point, titled word by word; the
// sheet's title and its "or" list of the names the data lacks.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

#include "kit/Editor/ExampleScript.h"

namespace qm::kit {

struct ExampleFitModel;

struct ExampleMenuGroup {
    QString title;                 // empty for the examples without a folder
    std::vector<size_t> examples;  // indexes into the list given, in its order
    friend bool operator==(const ExampleMenuGroup&, const ExampleMenuGroup&) = default;
};

namespace ExampleMenuItems {

// The loose examples (when any) first, then each folder's, folders ascending by code point.
std::vector<ExampleMenuGroup> groups(const std::vector<ExampleScript>& examples);
// Each white-space separated word with its first letter in capitals and the rest in lower case.
QString folderTitle(const QString& folder);

}  // namespace ExampleMenuItems

namespace ExampleFitText {

QString title(const ExampleFitModel& fit);
// "Your data has no A, B, or C. Read instead:", indexes before tickers, as the locale joins "or".
QString explanation(const ExampleFitModel& fit, const QLocale& locale = QLocale());
QString orList(const QStringList& names, const QLocale& locale = QLocale());
// Every missing ticker's choice is confirmed in the data.
bool tickersConfirmed(const ExampleFitModel& fit);

}  // namespace ExampleFitText

}  // namespace qm::kit
