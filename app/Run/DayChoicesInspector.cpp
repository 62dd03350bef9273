/*
 * Shows one day of a saved run as a column of sections, followed by the run's funnel, all read
 * from the inspection object the widget owns. The day's index and the open data's fingerprint go
 * in through setters, and the inspection's change signal leads to a rebuild. A rebuild throws the
 * old form away and fills a new one from the current state, so no section is updated in place.
 */
#include "app/Run/DayChoicesInspector.h"

#include <QLocale>
#include <QVBoxLayout>

#include "app/Design/Inspector.h"
#include "app/Orders/ChoicesCloseView.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectData.h"

namespace qm::app {

namespace {

QString dayText(const std::string& s) { return QString::fromStdString(s); }

QWidget* daySpinner(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(inspectorSpinner(box), 0, Qt::AlignHCenter);
    return box;
}

// With no data open this gives nullopt, and that is passed on like any other value, so closing the
// data reaches the inspection just as opening another set does.
std::optional<std::string> dayFingerprint(const kit::ProjectData& data) {
    if (const auto& open = data.openData()) return open->fingerprint;
    return std::nullopt;
}

}  // namespace

DayChoicesInspector::DayChoicesInspector(kit::ProjectFolders& folders, kit::EngineClient& engine, kit::ProjectData& data,
                                         const kit::RunEntry& run, int64_t index, QWidget* parent)
    : QWidget(parent), data_(data), inspection_(folders, engine, run), page_(this) {
    setObjectName("dayChoicesInspector");
    connect(&inspection_, &kit::DayChoicesInspection::changed, this, &DayChoicesInspector::rebuild);
    connect(&data_, &kit::ProjectData::changed, this, [this](const QString& member) {
        // Changes to other members are left alone, as the fingerprint depends on the open data and
        // nothing else here.
        if (member == "openData") inspection_.setData(dayFingerprint(data_));
    });
    // Gives the page a form at once, before the index and fingerprint are set. The connections
    // above are already made, so a change signalled by either setter redraws it.
    rebuild();
    inspection_.setIndex(index);
    inspection_.setData(dayFingerprint(data_));
}

void DayChoicesInspector::rebuild() {
    InspectorForm* form = page_.freshForm();
    QWidget* body = form->body();
    form->addSection(new InspectorSection(QStringLiteral("The Day\u2019s Choices"),
                                          dayText(kit::DayChoicesInspection::note(inspection_.day())), body));
    form->addSection(inspectorDivider(body));
    // A failure of the inspection itself ends the page here. A failure of the day's choices alone,
    // handled further down, still lets the funnel follow.
    if (const auto& failure = inspection_.failure()) {
        form->addSection(inspectorAside(dayText(*failure), body));
        return;
    }
    const auto& load = inspection_.choices();
    // Each close brings its own divider after it. The funnel therefore adds one only when no close
    // was drawn: an empty list, a failure, the signals text or the spinner.
    bool endsWithDivider = false;
    if (const auto& choices = load.choices()) {
        if (choices->closes.empty())
            form->addSection(inspectorAside(QString::fromUtf8(kit::DayChoicesInspection::noCandidates), body));
        for (const auto& close : choices->closes) {
            form->addSection(new ChoicesCloseView(close, choices->strategies, true, body));
            form->addSection(inspectorDivider(body));
            endsWithDivider = true;
        }
    } else if (const auto& failure = load.failure()) {
        form->addSection(inspectorAside(dayText(*failure), body));
    } else if (inspection_.madeFromSignals()) {
        form->addSection(inspectorAside(QString::fromUtf8(kit::DayChoicesInspection::signalsText), body));
    } else {
        form->addSection(daySpinner(body));
    }
    if (!inspection_.showsFunnel()) return;
    if (!endsWithDivider) form->addSection(inspectorDivider(body));
    const auto& funnel = inspection_.funnel();
    // The headline stays empty until the funnel is there; the section then holds a failure text or
    // a spinner in place of the figures.
    auto* whole = new InspectorSection(QStringLiteral("Whole run"),
                                       funnel.funnel() ? dayText(kit::Format::groupedCounts(funnel.funnel()->headline)) : QString(), body);
    whole->setObjectName("wholeRun");
    if (funnel.funnel()) whole->addWidget(new ChoicesFunnelView(*funnel.funnel(), whole));
    else if (funnel.failure()) whole->addWidget(inspectorAside(dayText(*funnel.failure()), whole));
    else whole->addWidget(daySpinner(whole));
    form->addSection(whole);
}

}  // namespace qm::app
