#pragma once
// How written orders are laid out: the engine's own order list, an Interactive Brokers basket, or
// a template file of the user's own. Sent as "default", "ibkr-basket" or the file's plain path.
#include <string>

namespace qm::core {

struct OrderTemplate {
    enum class Kind { list, ibkrBasket, file };

    Kind kind = Kind::list;
    std::string file;  // the template file's plain path, for `file`

    static OrderTemplate list() { return {Kind::list, {}}; }
    static OrderTemplate ibkrBasket() { return {Kind::ibkrBasket, {}}; }
    static OrderTemplate fromFile(std::string path) { return {Kind::file, std::move(path)}; }

    // The text sent as "template".
    std::string wireText() const {
        switch (kind) {
            case Kind::list: return "default";
            case Kind::ibkrBasket: return "ibkr-basket";
            case Kind::file: return file;
        }
        return "default";
    }
    // The template a "template" text names: the two words, else a file's path.
    static OrderTemplate fromWireText(const std::string& text) {
        if (text == "default") return list();
        if (text == "ibkr-basket") return ibkrBasket();
        return fromFile(text);
    }

    friend bool operator==(const OrderTemplate&, const OrderTemplate&) = default;
};

}  // namespace qm::core
