/*
 * Turns a set of next-session orders into text in three ways: a CSV order list, a broker basket
 * CSV, and a template the user wrote. A user template takes two steps: parse checks the whole text
 * and builds a flat list of nodes, with the nodes between the block tags held in the body of one
 * orders node, and render walks that list and appends to a sink with a size limit. Bad names,
 * filters and blocks are refused while parsing, so rendering can only fail on size. The two CSV
 * writers build their rows directly and share the small value formatters with the template fields.
 */
#include "engine/out/OrderTemplates.h"

#include <algorithm>

#include "core/json/Json.h"
#include "core/values/Decimal.h"
#include "engine/out/Export.h"

namespace qm::engine::out {

namespace {

using core::NextOrders;

// An absent amount becomes an empty string, which leaves a blank CSV cell or writes nothing in a
// template.
std::string otMoney(const std::optional<core::Money>& m) { return m ? m->description() : std::string(); }

// The quantity is a whole number of steps scaled by the decimals: 1500 steps at 3 decimals stand
// for 1.5 units, and absent decimals mean whole units.
std::string otQuantity(const NextOrders::Order& o) {
    return core::fixedPointText(o.steps, static_cast<int>(o.decimals.value_or(0)));
}

// A flag that is absent reads as "false", so these fields are never blank.
std::string otBool(const std::optional<bool>& b) { return b.value_or(false) ? "true" : "false"; }

// The value of a run field; nothing when the name is not one.
std::optional<std::string> otRunField(const NextOrders& n, std::string_view name) {
    if (name == "run") return n.run;
    if (name == "after") return n.after;
    // An absent date gives a present but empty string. Returning nullopt here would instead mean
    // that the name is not a run field.
    if (name == "data_last") return n.dataLast.value_or("");
    if (name == "status") return std::string(core::enumText(n.status));
    if (name == "count") return std::to_string(n.orders.size());
    if (name == "market_buys") return otMoney(n.marketBuys);
    if (name == "market_sells") return otMoney(n.marketSells);
    if (name == "live") return otBool(n.live);
    return std::nullopt;
}

// The value of an order field; nothing when the name is not one.
std::optional<std::string> otOrderField(const NextOrders::Order& o, size_t number, std::string_view name) {
    // The number is the order's place in the list, counted from 1 by otRender; it is not stored in
    // the order.
    if (name == "number") return std::to_string(number);
    if (name == "strategy") return o.strategy;
    if (name == "id") return std::to_string(o.security);
    if (name == "ticker") return o.ticker;
    if (name == "name") return o.name.value_or("");
    if (name == "action") return std::string(core::enumText(o.action));
    if (name == "quantity") return otQuantity(o);
    if (name == "steps") return std::to_string(o.steps);
    if (name == "decimals") return std::to_string(o.decimals.value_or(0));
    if (name == "type") return std::string(core::enumText(o.kind));
    if (name == "limit") return otMoney(o.limit);
    if (name == "stop") return otMoney(o.stop);
    if (name == "estimate") return otMoney(o.estimate);
    if (name == "value") return otMoney(o.value);
    if (name == "currency") return o.priceCurrency().rawValue();
    if (name == "contract") return o.contract.value_or("");
    if (name == "point_value") return otMoney(o.pointValue);
    if (name == "coin") return otBool(o.coin);
    if (name == "forex") return otBool(o.forex);
    if (name == "reason") return o.reason;
    if (name == "due_since") return o.dueSince.value_or("");
    return std::nullopt;
}

// Each character is looked at once, so the "&" of an entity just written is not escaped again:
// a<b&c becomes a&lt;b&amp;c.
std::string otXml(std::string_view s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            case '\'': r += "&apos;"; break;
            default: r += c;
        }
    }
    return r;
}

// An empty filter passes the value through as it is. Other filter names don't get this far, since
// parse refuses them.
std::string otFiltered(const std::string& value, const std::string& filter) {
    if (filter == "csv") return exportTextCell(value);
    if (filter == "xml") return otXml(value);
    return value;
}

// The line feed is left out because parse looks for line ends itself. The carriage return counts
// as blank, so a block tag is still alone on its line in a file with CRLF line ends.
bool otBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string otTrim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && otBlank(s[a])) ++a;
    while (b > a && otBlank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

std::string otLine(int line) { return "line " + std::to_string(line) + ": "; }

// Appends to the output, refusing to pass the limit.
struct OtSink {
    std::string bytes;
    size_t limit = 0;
    // The size is checked before appending, so the text never grows past the limit: with a limit
    // of 10 and 8 bytes held, 2 more fit and 3 throw.
    void add(std::string_view s) {
        if (bytes.size() + s.size() > limit)
            throw OrderTemplateError(0, "the template writes more than " + std::to_string(limit) +
                                            " bytes for these orders, the most an order file may hold");
        bytes.append(s);
    }
};

// The order is null outside the block, and then only run fields are looked up. The function calls
// itself for the body of a block, and goes just one level deep because parse refuses a block
// inside a block.
void otRender(const std::vector<UserOrderTemplate::Node>& nodes, const NextOrders& n, const NextOrders::Order* order,
              size_t number, OtSink& out) {
    using Kind = UserOrderTemplate::Node::Kind;
    for (const auto& node : nodes) {
        switch (node.kind) {
            case Kind::text: out.add(node.text); break;
            case Kind::field: {
                std::optional<std::string> v;
                if (order) v = otOrderField(*order, number, node.text);
                // Run fields work inside the block too: a name that is not an order field falls
                // through to the run.
                if (!v) v = otRunField(n, node.text);
                out.add(otFiltered(v.value_or(""), node.filter));
                break;
            }
            case Kind::orders:
                for (size_t i = 0; i < n.orders.size(); ++i) otRender(node.body, n, &n.orders[i], i + 1, out);
                break;
        }
    }
}

// One CSV line of cells, LF-ended.
std::string otRow(const std::vector<std::string>& cells) {
    std::string r;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) r += ',';
        r += cells[i];
    }
    return r + "\n";
}

}  // namespace

// These names must match those otRunField answers to. A name only in this list would parse but
// write nothing, and a name only in the function would be refused as unknown.
const std::vector<std::string_view>& orderTemplateRunFields() {
    static const std::vector<std::string_view> f{"run",   "after",       "data_last",    "status",
                                                 "count", "market_buys", "market_sells", "live"};
    return f;
}

// The same pairing holds here with otOrderField.
const std::vector<std::string_view>& orderTemplateOrderFields() {
    static const std::vector<std::string_view> f{"number", "strategy", "id",       "ticker",      "name",     "action",
                                                 "quantity", "steps",  "decimals", "type",        "limit",    "stop",
                                                 "estimate", "value",  "currency", "contract",    "point_value",
                                                 "coin",     "forex",  "reason",   "due_since"};
    return f;
}

UserOrderTemplate UserOrderTemplate::parse(std::string_view text) {
    using Kind = Node::Kind;
    if (text.size() > kOrderTemplateMaxBytes)
        throw OrderTemplateError(0, "the template is larger than " + std::to_string(kOrderTemplateMaxBytes) + " bytes");
    if (text.find('\0') != std::string_view::npos) {
        int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find('\0')), '\n'));
        throw OrderTemplateError(line, otLine(line) + "the template holds a NUL byte; it must be text");
    }
    const auto& runFields = orderTemplateRunFields();
    const auto& orderFields = orderTemplateOrderFields();
    auto known = [](const std::vector<std::string_view>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };

    UserOrderTemplate t;
    // New nodes go where this points: the top-level list, or the body of the open block.
    std::vector<Node>* current = &t.nodes_;
    int blockLine = 0;  // the line of the open {{#orders}}, 0 outside
    std::string pending;  // literal text not yet put in a node
    // Puts the collected text in one node, or does nothing when there is none. The clear is needed
    // because a moved-from string has no promised content.
    auto flush = [&] {
        if (pending.empty()) return;
        Node n;
        n.kind = Kind::text;
        n.text = std::move(pending);
        current->push_back(std::move(n));
        pending.clear();
    };

    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Steps over the backslash and both braces, so \{{run}} is written as {{run}} and the rest
        // is read as plain text. A backslash anywhere else stays as it is.
        if (c == '\\' && text.substr(i + 1, 2) == "{{") {
            pending += "{{";
            i += 3;
            continue;
        }
        if (c != '{' || text.substr(i, 2) != "{{") {
            if (c == '\n') ++line;
            pending += c;
            ++i;
            continue;
        }
        // A tag: up to "}}" on the same line.
        const size_t start = i;
        const int tagLine = line;
        const size_t close = text.find("}}", i + 2);
        const size_t newline = text.find('\n', i + 2);
        // A tag can't span lines, which is why the line count needs no update while a tag is read.
        if (close == std::string_view::npos || (newline != std::string_view::npos && newline < close))
            throw OrderTemplateError(line, otLine(line) + "a tag opened with {{ is not closed with }} on the same line");
        const std::string inner = otTrim(text.substr(i + 2, close - i - 2));
        size_t end = close + 2;
        if (inner.empty()) throw OrderTemplateError(line, otLine(line) + "an empty tag {{}} names no field");
        // Nothing is flushed, so the text on both sides of a comment joins in one node. The line
        // feed after it stays, so a comment alone on its line leaves an empty line.
        if (inner[0] == '!') {
            i = end;
            continue;
        }
        if (inner[0] == '#' || inner[0] == '/') {
            const bool opens = inner[0] == '#';
            const std::string name = otTrim(std::string_view(inner).substr(1));
            if (name != "orders")
                throw OrderTemplateError(line, otLine(line) + "unknown block “" + name +
                                                   "”: the only block is {{#orders}} … {{/orders}}");
            if (opens && blockLine)
                throw OrderTemplateError(line, otLine(line) + "{{#orders}} inside another {{#orders}} block (opened on line " +
                                                   std::to_string(blockLine) + ")");
            if (!opens && !blockLine)
                throw OrderTemplateError(line, otLine(line) + "{{/orders}} closes no {{#orders}} block");
            // A block tag alone on its line takes the line with it.
            const size_t lineStart = text.rfind('\n', start == 0 ? 0 : start - 1);
            const size_t from = (lineStart == std::string_view::npos || start == 0) ? 0 : lineStart + 1;
            const size_t lineEnd = text.find('\n', end);
            const size_t to = lineEnd == std::string_view::npos ? text.size() : lineEnd;
            bool alone = true;
            for (size_t k = from; k < start && alone; ++k) alone = otBlank(text[k]);
            for (size_t k = end; k < to && alone; ++k) alone = otBlank(text[k]);
            if (alone) {
                // Takes back the blanks before the tag, already collected as text: with two spaces
                // ahead of {{#orders}}, start - from is 2. They are sure to be in pending, because
                // another tag on this line would have made alone false.
                pending.resize(pending.size() - (start - from));
                if (lineEnd != std::string_view::npos) {
                    end = lineEnd + 1;
                    // The line feed is skipped here and never reaches the counter in the text
                    // branch, so it is counted now.
                    ++line;
                } else {
                    end = text.size();
                }
            }
            // This must come before current changes, or text from before the tag would land in the
            // wrong list.
            flush();
            if (opens) {
                Node block;
                block.kind = Kind::orders;
                t.nodes_.push_back(std::move(block));
                // The pointer stays valid while the block is open, because nodes then go into this
                // body and the outer vector doesn't grow until the closing tag.
                current = &t.nodes_.back().body;
                // Uses tagLine, since line may already have moved on to the next line.
                blockLine = tagLine;
            } else {
                current = &t.nodes_;
                blockLine = 0;
            }
            i = end;
            continue;
        }
        std::string name = inner, filter;
        // Splits at the first bar: {{ ticker | csv }} gives the name "ticker" and the filter
        // "csv". An empty filter after a bar, or a second bar, fails the check below.
        if (auto bar = inner.find('|'); bar != std::string::npos) {
            name = otTrim(std::string_view(inner).substr(0, bar));
            filter = otTrim(std::string_view(inner).substr(bar + 1));
            if (filter != "csv" && filter != "xml")
                throw OrderTemplateError(line, otLine(line) + "unknown filter “" + filter + "” on {{" + name +
                                                   "}}: the filters are csv and xml");
        }
        if (known(orderFields, name) && !known(runFields, name)) {
            if (!blockLine)
                throw OrderTemplateError(line, otLine(line) + "the field “" + name +
                                                   "” belongs to an order: use it inside {{#orders}} … {{/orders}}");
        } else if (!known(runFields, name)) {
            throw OrderTemplateError(line, otLine(line) + "unknown field “" + name + "”");
        }
        flush();
        Node f;
        f.kind = Kind::field;
        f.text = name;
        f.filter = filter;
        current->push_back(std::move(f));
        i = end;
    }
    if (blockLine)
        throw OrderTemplateError(blockLine, otLine(blockLine) + "{{#orders}} is never closed with {{/orders}}");
    flush();
    return t;
}

WrittenOrders UserOrderTemplate::render(const NextOrders& orders, size_t limit) const {
    OtSink sink;
    sink.limit = limit;
    // Starts at the top level with no order; the orders node supplies each one in turn.
    otRender(nodes_, orders, nullptr, 0, sink);
    WrittenOrders w;
    w.bytes = std::move(sink.bytes);
    w.orders = static_cast<int64_t>(orders.orders.size());
    return w;
}

WrittenOrders orderListFile(const NextOrders& n) {
    WrittenOrders w;
    w.bytes = "strategy,id,ticker,name,contract,action,quantity,type,limit,stop,estimate,value,currency,reason,due_since\n";
    for (const auto& o : n.orders) {
        // The cells must keep the order of the header above. Amounts and quantities don't go
        // through exportTextCell, whose guard would put a "'" before a minus sign.
        w.bytes += otRow({exportTextCell(o.strategy), std::to_string(o.security), exportTextCell(o.ticker),
                          exportTextCell(o.name.value_or("")), exportTextCell(o.contract.value_or("")),
                          std::string(core::enumText(o.action)), otQuantity(o), std::string(core::enumText(o.kind)),
                          otMoney(o.limit), otMoney(o.stop), otMoney(o.estimate), otMoney(o.value),
                          o.priceCurrency().rawValue(), exportTextCell(o.reason), o.dueSince.value_or("")});
        ++w.orders;
    }
    return w;
}

WrittenOrders ibkrBasketFile(const NextOrders& n) {
    WrittenOrders w;
    // Set to 0 first, so that it can be counted up and so that "none left out" differs from the
    // absent value the other writers leave.
    w.leftOut = 0;
    w.bytes = "Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice\n";
    for (const auto& o : n.orders) {
        // A contract marks a future. These orders are counted rather than written, because every
        // row below is given the security type STK.
        if (o.isCoin() || o.isForex() || o.contract) {
            ++*w.leftOut;
            continue;
        }
        // The basket has two actions only: a cover is written as BUY and a short sale as SELL.
        const bool buying = o.action == core::Side::buy || o.action == core::Side::cover;
        // A limit price goes in LmtPrice and a stop price in AuxPrice; a market order leaves both
        // blank. A market order at the open is MKT with the time in force OPG, and the other kinds
        // keep DAY.
        std::string tif = "DAY", type, limit, aux;
        switch (o.kind) {
            case core::OrderKind::marketOpen:
                type = "MKT";
                tif = "OPG";
                break;
            case core::OrderKind::marketClose: type = "MOC"; break;
            case core::OrderKind::limit:
                type = "LMT";
                limit = otMoney(o.limit);
                break;
            case core::OrderKind::stop:
                type = "STP";
                aux = otMoney(o.stop);
                break;
        }
        w.bytes += otRow({buying ? "BUY" : "SELL", otQuantity(o), exportTextCell(o.ticker), "STK", "SMART",
                          o.priceCurrency().rawValue(), tif, type, limit, aux});
        ++w.orders;
    }
    return w;
}

}  // namespace qm::engine::out
