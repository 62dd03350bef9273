#pragma once
// "Candidates at the last close": every security the strategy could have entered at the run's last
// close, best ranked first, and what became of each, as the engine works it out by simulating the
// run again. Loads when shown and again when the run or the open data's fingerprint changes (not
// when the data only grows by a day). A run made from a signals folder asks nothing of the engine.
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

class QVBoxLayout;

namespace qm::kit {
class ChoicesLoad;
class EngineClient;
}

namespace qm::app {

class CandidatesSection : public QWidget {
    Q_OBJECT
public:
    // `engine` is the project window's, which simulates the run again; `data` is the fingerprint of
    // the data the project has open, none when none is.
    CandidatesSection(kit::EngineClient& engine, std::filesystem::path run, std::optional<std::string> data,
                      QWidget* parent = nullptr);

    // Shows the run of another data fingerprint; loads again only when it differs.
    void setData(std::optional<std::string> data);
    bool madeFromSignals() const { return madeFromSignals_; }
    const kit::ChoicesLoad& choices() const { return *load_; }
    // Whether the section shows its progress indicator.
    bool loading() const;
    // How many loads were started (the engine was asked).
    int loads() const { return loads_; }

    static constexpr const char* title = "Candidates at the last close";
    static constexpr const char* signalsText =
        "A run made from a signals folder doesn\u2019t keep its signals, so its candidates can\u2019t be listed here. "
        "qlm choices lists them, given the signals again.";
    static constexpr const char* noneText = "The strategy had no candidates at the last close.";

signals:
    void shown();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void start();
    void present();

    kit::EngineClient& engine_;
    std::filesystem::path run_;
    std::optional<std::string> data_;
    bool madeFromSignals_ = false;
    bool started_ = false;
    int loads_ = 0;
    kit::ChoicesLoad* load_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
};

}  // namespace qm::app
