#pragma once
// Writing a run's next-session orders for a broker: the sentences for the orders a basket leaves
// out, and the save and template panels' words and proposed file name. The engine writes the file
// itself (atomically); the window only asks where it goes.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/results/NextOrders.h"
#include "core/results/OrderTemplate.h"

namespace qm::kit {

struct BasketWords {
    // Each starts with a blank so that it can follow the basket's message; "" for fewer than one.
    static std::string leftOut(int64_t coins);
    static std::string leftOutFutures(int64_t futures);
    static std::string leftOutForex(int64_t forex);
};

struct OrderExport {
    // The orders a basket leaves out, counted over the orders only (never the excluded ones).
    struct LeftOut {
        int64_t coins = 0, futures = 0, forex = 0;
    };
    static LeftOut leftOut(const core::NextOrders& orders);

    // The save panel of one export.
    struct SavePanel {
        std::string title;
        std::string message;
        std::string prompt;
        std::string fileName;
    };
    static SavePanel savePanel(std::string_view script, std::string_view after, const core::OrderTemplate& t,
                               const LeftOut& counts);
    static SavePanel savePanel(std::string_view script, std::string_view after, const core::OrderTemplate& t) {
        return savePanel(script, after, t, LeftOut{});
    }

    // The panel that chooses a template file of the user's own.
    static constexpr const char* templateTitle = "Choose an Order Template";
    static constexpr const char* templateMessage =
        "A template says how to write each order. Help \u25B8 Quillmar Help \u25B8 Orders explains how to write one.";
    static constexpr const char* templatePrompt = "Choose";
};

}  // namespace qm::kit
