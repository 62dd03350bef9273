#pragma once
// The views `make shots` renders: each registered with its area, its name and a factory that makes
// the widget from the shots' context (the scratch home, the sample project, its run and study
// folders). Each area adds its views through a register function called from the shots tool.
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::app {

class QuillmarApp;

struct ShotContext {
    QuillmarApp& app;
    std::filesystem::path home;
    std::filesystem::path project;
    std::vector<std::filesystem::path> runs;     // run folders made by the engine
    std::vector<std::filesystem::path> studies;  // search and walk-forward folders
    // A search with enough trials for both luck statistics (its verdict draws the luck map).
    std::optional<std::filesystem::path> judgedSearch;
};

// Where a view sits in the project window, which sets the size it is laid out at when the window
// is at its least size.
enum class ShotPlace {
    window,         // a window of its own, or the whole project window
    detail,         // the detail pane of a selection without an inspector (history, live, data)
    beside,         // the detail pane beside the inspector (a script, a run, a portfolio)
    besideNavigator,// the detail and the inspector together (a view drawn with its own inspector)
    source,         // the editor above the results (a script's, a portfolio's)
    tab,            // a run's tab or a study's page below the path bar and the tab bar
    scan,           // a scan script's scan in place of the results
};

struct Shot {
    std::string area;
    std::string view;
    // The widget to render; the tool owns and deletes it.
    std::function<QWidget*(ShotContext&)> make;
    ShotPlace place = ShotPlace::window;
};

class ShotRegistry {
public:
    // The window size views are laid out at: 1280×800 unless the tool is given another (a large
    // screen, the project window's least size).
    // While a view is made and drawn they hold the size of its place (see sizeOf).
    static inline int width = 1280;
    static inline int height = 800;
    // The sizes a project window at its least size gives each place, measured on a real window
    // (measurePlaces); empty at any other size, where every view is laid out at the window's size.
    static inline std::map<ShotPlace, QSize> places;
    // The size a view in `place` is laid out at: the measured place at the least size, else the
    // window's size.
    static QSize sizeOf(ShotPlace place, QSize window);
    // Opens the sample project in a window of `window`'s size and measures each place in it.
    static std::map<ShotPlace, QSize> measurePlaces(ShotContext& context, QSize window);

    // Adds a view; its place is the one set last (the whole window unless set).
    void add(std::string area, std::string view, std::function<QWidget*(ShotContext&)> make);
    void setPlace(ShotPlace place) { place_ = place; }
    const std::vector<Shot>& shots() const { return shots_; }

    // The picture of a widget at the window size: a window larger than its content is laid out at that
    // size, a smaller fixed one is centred on the window colour.
    static QImage render(QWidget& widget);
    // Runs the event loop until the condition holds or the time is up.
    static bool waitFor(const std::function<bool()>& done, int ms = 30000);
    // What a laid-out view shows, without its colours: one line per visible widget, with its
    // class, place and size, whether it is enabled, and what it holds (texts, checked states,
    // choices, values, scroll positions, list rows, chart ranges). A view's light and dark
    // pictures show one state when their signatures are equal.
    static std::vector<std::string> stateSignature(QWidget& widget);

private:
    std::vector<Shot> shots_;
    ShotPlace place_ = ShotPlace::window;
};

// A picture with another drawn over it (an open menu, a question over its window).
class LayeredShot : public QWidget {
public:
    LayeredShot(QPixmap below, QPixmap above, QPoint at, bool dim);
    QSize sizeHint() const override { return below_.deviceIndependentSize().toSize(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap below_, above_;
    QPoint at_;
    bool dim_;
};

// The windows, their menus, the panels and the questions of the application's shell.
void registerShellShots(ShotRegistry& registry);
// The design system's gallery of shared views.
void registerDesignShots(ShotRegistry& registry);
// The Trades tab on the sample project's first run.
void registerTradeShots(ShotRegistry& registry);
// The pages of a finished search: its verdict, stability and trials.
void registerSearchShots(ShotRegistry& registry);
// The data library window and its sheets.
void registerDataShots(ShotRegistry& registry);
// The library window on the sample data, its quality check finished.
QWidget* finishedLibraryWindow(ShotContext& c);
// The project window: a run on each tab, a search and a walk-forward, menus, states and layouts.
void registerProjectShots(ShotRegistry& registry);
// The run panel in its modes, its notices and the navigator's tabs.
void registerRunShots(ShotRegistry& registry);
// The script editor pane, its bars and the find bar.
void registerEditorShots(ShotRegistry& registry);
// The reproduce check's sheet (running, identical and different) and the wrong-result report.
void registerSupportShots(ShotRegistry& registry);
// The scan pane with a scan's rows, a range with every member, and a strategy's candidates.
void registerScanShots(ShotRegistry& registry);
// The security chart of a run.
void registerChartShots(ShotRegistry& registry);
// The portfolio editor in both capital modes and the portfolio run panel.
void registerPortfolioShots(ShotRegistry& registry);
// The live page's tabs on a live account made by the engine, and the Trade Live and import sheets.
void registerLiveShots(ShotRegistry& registry);
// The Orders tab of engine-made runs of the sample project.
void registerOrdersShots(ShotRegistry& registry);
// The Runs pane: runs with marks, grouped, filtered, and the Trash question.
void registerHistoryShots(ShotRegistry& registry);
// The Returns tab of a run, at its top and at its condition split.
void registerReturnsShots(ShotRegistry& registry);
// The evening routine sheet after a run that stopped, at its top and at its schedule.
void registerEveningShots(ShotRegistry& registry);
// The run panel's inspector pages (run info with a note, holdings, day choices, range) of a run.
void registerInspectorShots(ShotRegistry& registry);

// The help window's reference pages, an example and the first-session guide at each step.
void registerHelpShots(ShotRegistry& registry);
// The project's Data page: the security look-up and the lockbox not set, sealed and revealed.
void registerDataPageShots(ShotRegistry& registry);
// The Robustness tab before and after its checks, the Assumptions tab with its script open, and
// the look-ahead sheet with a verdict.
void registerRobustnessShots(ShotRegistry& registry);
// The results pane's own views: a portfolio run's "By strategy" section, the late-start callout.
void registerResultsAreaShots(ShotRegistry& registry);

}  // namespace qm::app
