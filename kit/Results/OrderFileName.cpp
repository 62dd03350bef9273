#include "kit/Results/OrderFileName.h"

namespace qm::kit {

std::string OrderFileName::make(std::string_view script, std::string_view after, const core::OrderTemplate& t) {
    std::string name(script);
    for (char& c : name)
        if (c == '/' || c == ':') c = '-';
    size_t dots = name.find_first_not_of('.');
    name.erase(0, dots == std::string::npos ? name.size() : dots);
    name += ' ';
    name += t.kind == core::OrderTemplate::Kind::ibkrBasket ? "basket" : "orders";
    name += ' ';
    // The engine's day text never holds a path separator; one that does must not turn the name
    // into a path.
    for (char c : after) name += (c == '/' || c == '\0') ? '-' : c;
    name += ".csv";
    return name;
}

}  // namespace qm::kit
