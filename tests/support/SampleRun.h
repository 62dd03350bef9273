#pragma once
// Runs made by the real engine for the widget tests that show one: the engine's small synthetic
// store, an rsi2_pullback run on it, and the light and dark pictures drawn of them.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace qm::test {

inline bool runQlm(const std::string& arguments) {
    const std::string cmd = std::string("'") + QM_QLM_PATH + "' " + arguments + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Writes the engine's small synthetic store into `store`.
inline bool synthSmallStore(const std::filesystem::path& store) {
    return runQlm("synth small '" + store.string() + "'");
}

// Runs the rsi2_pullback example on `store` into `out`; `extra` adds engine options
// (e.g. "--param stop_pct=6").
inline bool runRsi2Pullback(const std::filesystem::path& store, const std::filesystem::path& out,
                            const std::string& extra = {}) {
    return runQlm("run '" + std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm' --store '" +
                  store.string() + "' --out '" + out.string() + "' " + extra);
}

// Writes settings that measure runs against the synthetic store's market fund (SYNSPY), as the
// sample project does, and returns the engine option naming them.
inline std::string writeMarketBenchmark(const std::filesystem::path& store, const std::filesystem::path& settings) {
    const auto meta = nlohmann::json::parse(std::ifstream(store / "meta.json"));
    for (const auto& s : meta.at("securities"))
        for (const auto& t : s.at("tickers"))
            if (t.at("ticker") == "SYNSPY") std::ofstream(settings) << "{\"benchmark\":" << s.at("id") << "}";
    return "--settings '" + settings.string() + "'";
}

inline QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    // A dark desktop's placeholder grey: the light palette's own would stand at about 1.25:1 here.
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Button, QColor(52, 52, 55));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Mid, QColor(70, 70, 72));
    return p;
}

// Draws with the application light, then dark (the Fusion style and `darkPalette`); the palette is
// put back after each.
inline void inLightAndDark(const std::function<void(bool dark)>& draw) {
    for (bool dark : {false, true}) {
        const QPalette saved = QApplication::palette();
        if (dark) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(darkPalette());
        }
        draw(dark);
        QApplication::setPalette(saved);
    }
}

// A folder for a test's pictures beside the build's engine (build/<name>), made if missing.
inline std::filesystem::path shotsFolder(const std::string& name) {
    const auto out = std::filesystem::path(QM_QLM_PATH).parent_path().parent_path() / name;
    std::filesystem::create_directories(out);
    return out;
}

// Writes the widget's picture to `file`; tells whether it was written.
inline bool saveShot(QWidget& widget, const std::filesystem::path& file) {
    return widget.grab().save(QString::fromStdString(file.string()));
}

}  // namespace qm::test
