#include "kit/App/FirstSessionModel.h"

#include <QStringList>
#include <array>
#include <utility>

namespace qm::kit {

namespace {

constexpr std::array<std::pair<FirstSessionStep, std::string_view>, 7> firstSessionNames = {{
    {FirstSessionStep::sample, "sample"},
    {FirstSessionStep::run, "run"},
    {FirstSessionStep::trade, "trade"},
    {FirstSessionStep::reproduce, "reproduce"},
    {FirstSessionStep::search, "search"},
    {FirstSessionStep::lockbox, "lockbox"},
    {FirstSessionStep::data, "data"},
}};

}  // namespace

std::string_view FirstSessionModel::name(FirstSessionStep step) {
    for (auto [s, n] : firstSessionNames)
        if (s == step) return n;
    return {};
}

std::optional<FirstSessionStep> FirstSessionModel::named(std::string_view name) {
    for (auto [s, n] : firstSessionNames)
        if (n == name) return s;
    return std::nullopt;
}

FirstSessionModel::FirstSessionModel(QSettings& settings) : settings_(settings) {
    for (const QString& stored : settings_.value(settingsKey).toStringList())
        if (auto step = named(stored.toStdString())) done_.insert(*step);
}

void FirstSessionModel::note(FirstSessionStep step) {
    if (!done_.insert(step).second) return;
    QStringList names;
    for (auto s : done_) names << QString::fromUtf8(name(s).data(), qsizetype(name(s).size()));
    settings_.setValue(settingsKey, names);
}

}  // namespace qm::kit
