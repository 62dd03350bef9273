#include "app/App/WindowPlaces.h"

#include <QEvent>
#include <QVariantMap>
#include <QWidget>

#include "kit/App/ProjectKey.h"

namespace qm::app {

namespace {

// Keeps a window's place when it closes: the close a person asks for, and the one at quit.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(WindowPlaces& places, std::function<QString()> name, QWidget& window)
        : QObject(&window), places_(places), name_(std::move(name)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            if (auto* window = qobject_cast<QWidget*>(watched); window && window->isVisible()) places_.keep(name_(), *window);
        return false;
    }

private:
    WindowPlaces& places_;
    std::function<QString()> name_;
};

}  // namespace

QString WindowPlaces::project(const std::filesystem::path& folder) {
    return QStringLiteral("project:") + QString::fromStdString(kit::projectKey(folder));
}

void WindowPlaces::keep(const QString& name, const QWidget& window) {
    // One map under one key: a folder's path holds "/", which the settings read as groups.
    QVariantMap kept = settings_.value(geometriesKey).toMap();
    kept.insert(name, window.saveGeometry());
    settings_.setValue(geometriesKey, kept);
    settings_.sync();
}

bool WindowPlaces::restore(const QString& name, QWidget& window) const {
    const QByteArray kept = settings_.value(geometriesKey).toMap().value(name).toByteArray();
    return !kept.isEmpty() && window.restoreGeometry(kept);
}

void WindowPlaces::follow(std::function<QString()> name, QWidget& window) {
    window.installEventFilter(new PlaceKeeper(*this, std::move(name), window));
}

void WindowPlaces::keepOpenAtQuit(const QStringList& names) {
    settings_.setValue(openKey, names);
    settings_.sync();
}

QStringList WindowPlaces::openAtQuit() const { return settings_.value(openKey).toStringList(); }

}  // namespace qm::app
