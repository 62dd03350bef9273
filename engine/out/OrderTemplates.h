#pragma once
// The ways next-session orders are written out: the engine's own order list (CSV), an Interactive
// Brokers basket for BasketTrader (CSV), and templates of the user's own.
//
// A user template is plain text with substitutions, and nothing else: it runs no code, reads no
// other file and its output is bounded. The language:
//   {{field}}             the field's value; an absent value writes nothing
//   {{field|csv}}         the value as a CSV cell: quoted when it holds a comma, quote or line
//                         break, and written after a "'" when it starts with = + - or @
//   {{field|xml}}         the value with & < > " ' written as XML entities
//   {{#orders}} … {{/orders}}
//                         the text between is written once per order, in order
//   {{! words }}          a comment, written as nothing
//   \{{                   a literal "{{"
// A block tag alone on its line (blanks around it allowed) takes its whole line with it, so that
// a template can put them on lines of their own. Order fields are only known inside the block;
// the run's fields anywhere.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/NextOrders.h"

namespace qm::engine::out {

// A user template that can't be used. `line` is the 1-based line of the fault in the template,
// 0 when the fault is not on one line (the file's size, the size of the output).
class OrderTemplateError : public std::runtime_error {
public:
    OrderTemplateError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_ = 0;
};

// The largest template file read, and the most a template may write.
inline constexpr size_t kOrderTemplateMaxBytes = 64 * 1024;
inline constexpr size_t kOrderOutputMaxBytes = 4 * 1024 * 1024;

struct WrittenOrders {
    std::string bytes;
    int64_t orders = 0;               // orders the text holds
    std::optional<int64_t> leftOut;   // orders left out for placing by hand (the basket only)
};

// The order list: a header and one row per order of `orders` (not `excluded`).
WrittenOrders orderListFile(const core::NextOrders& orders);

// The basket: stocks and funds only; coin, futures and currency-pair orders are left out.
WrittenOrders ibkrBasketFile(const core::NextOrders& orders);

// The fields a template may name.
const std::vector<std::string_view>& orderTemplateRunFields();
const std::vector<std::string_view>& orderTemplateOrderFields();

class UserOrderTemplate {
public:
    // Parses a template's text. Throws OrderTemplateError naming the line of the first fault.
    static UserOrderTemplate parse(std::string_view text);

    // Writes the orders. Throws OrderTemplateError (line 0) once the output would pass `limit`.
    WrittenOrders render(const core::NextOrders& orders, size_t limit = kOrderOutputMaxBytes) const;

    struct Node {
        enum class Kind { text, field, orders } kind = Kind::text;
        std::string text;    // the text, or the field's name
        std::string filter;  // "", "csv" or "xml"
        std::vector<Node> body;  // the block's nodes
    };

private:
    std::vector<Node> nodes_;
};

}  // namespace qm::engine::out
