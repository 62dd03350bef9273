/*
 * Checks the file name an order list gets from a script name, a day text and a template, with one
 * table of inputs and exact names.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/Results/OrderFileName.h"

using qm::core::OrderTemplate;
using qm::kit::OrderFileName;

TEST(OrderFileName, NamesFromScriptDayAndTemplate) {
    struct Case {
        std::string script;
        std::string after;
        OrderTemplate t;
        std::string name;
    };
    // Slashes and colons become hyphens. Leading dots go from the script but stay in the day:
    // "./x" gives "-x". A template file whose path ends in basket still gives "orders"; the word
    // follows the template's kind. The day isn't parsed, so "2024-5-31" stays unpadded.
    const Case cases[] = {
        {"momentum/fast", "2024-05-31", OrderTemplate::list(), "momentum-fast orders 2024-05-31.csv"},
        {"momentum/fast", "2024-05-31", OrderTemplate::ibkrBasket(), "momentum-fast basket 2024-05-31.csv"},
        {".hidden:test", "2024-05-31", OrderTemplate::fromFile("/t/x.tpl"), "hidden-test orders 2024-05-31.csv"},
        {"...", "2024-05-31", OrderTemplate::list(), " orders 2024-05-31.csv"},
        {"a/b:c/d", "2024-05-31", OrderTemplate::list(), "a-b-c-d orders 2024-05-31.csv"},
        {"./x", "2024-05-31", OrderTemplate::list(), "-x orders 2024-05-31.csv"},
        {"trend", "2024-05-31", OrderTemplate::fromFile("/t/basket"), "trend orders 2024-05-31.csv"},
        {"trend", "2024-5-31", OrderTemplate::list(), "trend orders 2024-5-31.csv"},
        // The day text never turns the name into a path.
        {"trend", "../../etc", OrderTemplate::list(), "trend orders ..-..-etc.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(OrderFileName::make(c.script, c.after, c.t), c.name) << c.script;
}
