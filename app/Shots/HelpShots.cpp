// The help window's pages for `make shots`: reference sections (a table, strategy code, a long
// page scrolled to a heading), an example, the failed reference, and the first-session guide at
// each step.
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Help/DocViews.h"
#include "app/Help/FirstSessionPage.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/FirstSessionModel.h"
#include "kit/Editor/ReferenceModel.h"

namespace qm::app {

namespace {

HelpWindow* helpShown(ShotContext& c) {
    // The reset queued by the previous picture's window goes first, not over this picture's choices.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    HelpWindow* help = c.app.showHelp();
    // The help model outlives the window: the next picture starts from the first section again.
    kit::HelpModel* model = &help->model();
    QObject::connect(help, &QObject::destroyed, model, [model] {
        model->setDetailOnly(false);
        model->setQuery(QString());
        model->setScrollTarget(std::nullopt);
        if (!model->topics().empty() && !model->sections(0).empty())
            model->setSelection(kit::HelpItem::section(model->topics().front().id, model->sections(0).front().id));
    }, Qt::QueuedConnection);  // once the window is gone, not while it is being taken down
    help->setAttribute(Qt::WA_DontShowOnScreen);
    help->model().setDetailOnly(false);
    help->model().setQuery(QString());
    help->resize(ShotRegistry::width, ShotRegistry::height);
    help->show();
    ShotRegistry::waitFor([help] { return !help->model().topics().empty() || help->model().problem(); }, 60000);
    return help;
}

QWidget* helpAt(ShotContext& c, const kit::HelpItem& item, std::optional<std::string> scrollTo = std::nullopt) {
    HelpWindow* help = helpShown(c);
    help->model().setScrollTarget(std::nullopt);
    help->model().setSelection(item);
    if (scrollTo) help->model().setScrollTarget(scrollTo);
    ShotRegistry::waitFor([] { return false; }, 300);
    return help;
}

void closeProjects(ShotContext& c) {
    for (auto* window : c.app.projectWindows()) window->closeForQuit();
    ShotRegistry::waitFor([&] { return c.app.projectWindows().empty(); }, 60000);
}

void openSample(ShotContext& c) {
    if (auto* window = c.app.showProject(c.project)) {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        ShotRegistry::waitFor([window] { return window->project() && window->project()->hasStarted(); }, 60000);
        window->hide();
    }
}

// The guide over its own record of steps, as the help window's page shows it.
class GuideShot : public QScrollArea {
public:
    GuideShot(ShotContext& c, const std::vector<kit::FirstSessionStep>& noted) {
        settings_ = std::make_unique<QSettings>(dir_.filePath("s.ini"), QSettings::IniFormat);
        session_ = std::make_unique<kit::FirstSessionModel>(*settings_);
        for (auto step : noted) session_->note(step);
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(24, 24, 24, 24);
        auto* page = new FirstSessionPage(c.app, *session_, holder);
        column->addWidget(page);
        column->addStretch(1);
        setWidget(holder);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        resize(HelpWindow::pageWidth + 48, ShotRegistry::height);
        setMinimumSize(size());
        setMaximumSize(size());
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<kit::FirstSessionModel> session_;
};

}  // namespace

void registerHelpShots(ShotRegistry& r) {
    using Step = kit::FirstSessionStep;
    r.add("help", "section-table", [](ShotContext& c) -> QWidget* {
        return helpAt(c, kit::HelpItem::section("import", "the-import-format"));
    });
    r.add("help", "section-orders", [](ShotContext& c) -> QWidget* {
        return helpAt(c, kit::HelpItem::section("orders", "order-templates"));
    });
    r.add("help", "section-code", [](ShotContext& c) -> QWidget* {
        return helpAt(c, kit::HelpItem::section("language", "examples"));
    });
    r.add("help", "section-scrolled", [](ShotContext& c) -> QWidget* {
        HelpWindow* help = helpShown(c);
        std::optional<kit::HelpHeading> inside;
        for (const auto& h : kit::HelpHeading::all(help->model().topics()))
            if (h.anchor != h.section && h.section == "functions" && !inside) inside = h;
        if (!inside) return help;
        help->openAt(*inside);
        // The page makes its blocks in batches; once it has them all, the jump is asked for again
        // so that it lands on the heights they have now.
        ShotRegistry::waitFor([help] { return help->blocks() && help->blocks()->complete(); }, 60000);
        help->model().setScrollTarget(std::nullopt);
        help->model().setScrollTarget(inside->anchor);
        // Shown once the page has every block and the jump has landed: the heading stands at the
        // top of the view (or the view is at the page's end), and the page's height and the view's
        // place stay as they are from one look to the next.
        int range = -1, place = -1;
        ShotRegistry::waitFor([help, anchor = inside->anchor, &range, &place] {
            DocBlocksView* blocks = help->blocks();
            if (!blocks || !blocks->complete()) return false;
            const auto found = blocks->headings().find(anchor);
            if (found == blocks->headings().end()) return false;
            QWidget* heading = found->second;
            QScrollBar* bar = help->pageScroll()->verticalScrollBar();
            const int top = heading->mapTo(help->pageScroll()->viewport(), QPoint(0, 0)).y();
            const bool steady = bar->maximum() == range && bar->value() == place;
            range = bar->maximum();
            place = bar->value();
            return steady && (top == 0 || (top > 0 && bar->value() == bar->maximum()));
        }, 60000);
        return help;
    });
    r.add("help", "example", [](ShotContext& c) -> QWidget* {
        openSample(c);
        return helpAt(c, kit::HelpItem::example("rsi2_pullback"));
    });
    r.add("help", "first-session", [](ShotContext& c) -> QWidget* {
        openSample(c);
        return helpAt(c, kit::HelpItem::firstSession());
    });
    r.add("help", "first-session-narrow", [](ShotContext& c) -> QWidget* {
        openSample(c);
        HelpWindow* help = helpShown(c);
        help->model().setSelection(kit::HelpItem::firstSession());
        help->model().setDetailOnly(true);
        help->resize(HelpWindow::detailMinimumWidth + 60, ShotRegistry::height);
        help->setFixedSize(help->size());
        ShotRegistry::waitFor([] { return false; }, 200);
        return help;
    });
    r.add("help", "first-session-fresh", [](ShotContext& c) -> QWidget* {
        closeProjects(c);
        return new GuideShot(c, {});
    });
    r.add("help", "first-session-opened", [](ShotContext& c) -> QWidget* {
        openSample(c);  // the sample's runs make the first two steps done
        return new GuideShot(c, {});
    });
    r.add("help", "first-session-searching", [](ShotContext& c) -> QWidget* {
        openSample(c);
        return new GuideShot(c, {Step::trade, Step::reproduce});
    });
    r.add("help", "first-session-done", [](ShotContext& c) -> QWidget* {
        return new GuideShot(c, {kit::allFirstSessionSteps.begin(), kit::allFirstSessionSteps.end()});
    });
}

}  // namespace qm::app
