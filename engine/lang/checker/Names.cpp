// The names a script declares: bindings, params and their uses, cycles among bindings, and the
// suggestions for a name or function not known.
#include "engine/lang/checker/CheckerPass.h"

namespace qm::engine::lang::checking {

// Records the names a script declares and looks for bindings that depend on themselves.
// collectNames() fills a_.bindings and a_.paramIndex, which map a name to an index, and a_.params,
// which holds the declarations. findCycles() then turns the bindings into a graph over statement
// numbers and walks it, marking members of a cycle in bindingState_. The two suggest functions
// rank known words by edit distance to a misspelt one and share one counter that limits their
// total work.
void Checker::collectNames() {
    for (size_t i = 0; i < s_.stmts.size(); ++i) {
        Stmt& st = s_.stmts[i];
        int si = static_cast<int>(i);
        if (st.kind == SK::Binding && !st.name.text.empty()) {
            const std::string& w = st.name.text;
            if (isReservedName(w)) continue;  // reported by the parser
            auto it = a_.bindings.find(w);
            if (it != a_.bindings.end()) {
                problem("DUPLICATE_NAME",
                        "`" + w + "` is already a name in this script (line " +
                            std::to_string(s_.stmts[static_cast<size_t>(it->second)].line) + ")",
                        st.name.start, st.name.end);
                // The first declaration keeps the name. The repeated one stays out of the map, so
                // checkStatement() types its expression on its own.
                continue;
            }
            a_.bindings.emplace(w, si);
        }
    }
    // Params wait for a second pass, when all bindings are known, so a clash is found whichever of
    // the two comes first in the script.
    for (size_t i = 0; i < s_.stmts.size(); ++i) {
        Stmt& st = s_.stmts[i];
        if (st.kind != SK::Param || st.name.text.empty()) continue;
        const std::string& w = st.name.text;
        if (isReservedName(w)) continue;
        ParamDecl d;
        d.name = w;
        d.stmt = static_cast<int>(i);
        auto pit = a_.paramIndex.find(w);
        if (pit != a_.paramIndex.end()) {
            problem("DUPLICATE_PARAM",
                    "param `" + w + "` is already declared on line " +
                        std::to_string(s_.stmts[static_cast<size_t>(a_.params[static_cast<size_t>(pit->second)].stmt)].line),
                    st.name.start, st.name.end);
        }
        auto bit = a_.bindings.find(w);
        // A repeated param was reported just above, so only the first declaration of a name is
        // compared with the bindings.
        if (bit != a_.bindings.end() && pit == a_.paramIndex.end()) {
            // The later of the two is reported.
            const Stmt& b = s_.stmts[static_cast<size_t>(bit->second)];
            if (b.start > st.start)
                problem("DUPLICATE_NAME", "`" + w + "` is already a name in this script (line " + std::to_string(st.line) + ")",
                        b.name.start, b.name.end);
            else
                problem("DUPLICATE_NAME", "`" + w + "` is already a name in this script (line " + std::to_string(b.line) + ")",
                        st.name.start, st.name.end);
        }
        if (st.failed || !st.def.present) {
            // An invalid param still gets its place in the tables below, but derive() leaves it
            // out of the published list.
            d.valid = false;
        } else {
            d.kind = st.def.kind;
            d.def = st.def.value;
            bool kindsOk = true;
            // Literals that weren't written are skipped. A default of 5% with a range of 1..10
            // mixes percent and plain numbers and is refused.
            for (const Literal* l : {&st.lo, &st.hi, &st.step})
                if (l->present && l->kind != st.def.kind) kindsOk = false;
            if (!kindsOk) {
                problem("PARAM_UNITS", "a param's default and range use one kind of number: plain, percent, money or time",
                        st.start, st.end);
                d.valid = false;
            }
            if (st.lo.present) {
                d.lo = st.lo.value;
                d.hi = st.hi.value;
                // Values of different kinds can't be compared, so the range tests wait for
                // matching kinds. A range that runs downwards is reported alone, because every
                // default would lie outside it.
                if (kindsOk) {
                    if (d.lo > d.hi) {
                        problem("PARAM_RANGE", "the range " + st.lo.text + ".." + st.hi.text + " runs downwards", st.lo.start,
                                st.hi.end);
                    } else if (d.def < d.lo || d.def > d.hi) {
                        problem("PARAM_RANGE", "the default " + st.def.text + " lies outside " + st.lo.text + ".." + st.hi.text,
                                st.def.start, st.def.end);
                    }
                }
                // A percent is never whole, whatever its value.
                bool integral = d.kind != Tok::Percent && isWholeValue(d.def) && isWholeValue(d.lo) && isWholeValue(d.hi);
                if (st.step.present) {
                    d.step = st.step.value;
                    if (kindsOk && d.step <= 0) problem("PARAM_RANGE", "`step` must be above 0", st.step.start, st.step.end);
                } else {
                    // Without a written step, whole numbers move by 1 and others by a tenth of the
                    // range: 0.5..1.5 gets a step of 0.1.
                    d.step = integral ? 1 : (d.hi - d.lo) / 10;
                }
                // The step has to be whole too: 1..5 in steps of 0.5 lands on fractions.
                d.whole = integral && isWholeValue(d.step);
            } else {
                // Without a range the param is a single point: both ends equal the default and the
                // step is 0.
                d.lo = d.hi = d.def;
                d.step = 0;
                d.whole = d.kind != Tok::Percent && isWholeValue(d.def);
            }
        }
        // `paramIndex` points at the first declaration of a name, while `paramStmts_` and
        // `a_.params` also keep the repeated ones.
        if (pit == a_.paramIndex.end()) a_.paramIndex.emplace(w, static_cast<int>(a_.params.size()));
        paramStmts_[w].push_back(d.stmt);
        a_.params.push_back(d);
    }
}

// Every binding name a binding's expression reads, in order.
static void bindingRefs(const Script& s, int e, const std::map<std::string, int>& bindings, std::vector<int>& out) {
    // A missing expression adds nothing. A name read twice is listed twice, which costs the walk
    // an extra look but doesn't change its result.
    if (e < 0) return;
    const Expr& x = s.exprs[static_cast<size_t>(e)];
    if (x.kind == EK::Name) {
        auto it = bindings.find(x.name);
        if (it != bindings.end()) out.push_back(it->second);
    }
    for (int a : x.args) bindingRefs(s, a, bindings, out);
}

void Checker::findCycles() {
    const size_t n = s_.stmts.size();
    std::vector<std::vector<int>> deps(n);
    for (auto& [name, si] : a_.bindings) bindingRefs(s_, s_.stmts[static_cast<size_t>(si)].expr, a_.bindings, deps[static_cast<size_t>(si)]);
    // 0 is not visited, 1 is on the current path and 2 is finished.
    std::vector<int> color(n, 0);
    std::vector<int> stack;
    std::set<int> reported;
    // Depth first with a stack of its own: a chain of names each using the next may be as long as
    // the script.
    std::vector<std::pair<int, size_t>> work;  // (binding, next dependency to follow)
    // `stack` and `work` grow and shrink together. `stack` holds just the bindings on the path, so
    // that a cycle can be cut out of it.
    auto enter = [&](int v) {
        color[static_cast<size_t>(v)] = 1;
        stack.push_back(v);
        work.push_back({v, 0});
    };
    for (auto& [name, si] : a_.bindings) {
        if (color[static_cast<size_t>(si)] != 0) continue;
        enter(si);
        while (!work.empty()) {
            // `v` is a copy and the counter below is advanced before enter() runs, because enter()
            // may reallocate `work`.
            const int v = work.back().first;
            const auto& out = deps[static_cast<size_t>(v)];
            if (work.back().second == out.size()) {
                stack.pop_back();
                color[static_cast<size_t>(v)] = 2;
                work.pop_back();
                continue;
            }
            const int w = out[work.back().second++];
            // Reaching a binding still on the path closes a cycle, and one that reads itself is a
            // cycle of length one. A finished binding matches neither branch, since everything
            // below it has been followed.
            if (color[static_cast<size_t>(w)] == 1) {
                // The cycle is the stack from w.
                auto it = std::find(stack.begin(), stack.end(), w);
                std::vector<int> cyc(it, stack.end());
                int first = *std::min_element(cyc.begin(), cyc.end());
                // A cycle is skipped when its earliest binding was already part of a reported one,
                // so overlapping cycles don't repeat the message.
                if (!reported.count(first)) {
                    // Start the path at the earliest binding.
                    auto fi = std::find(cyc.begin(), cyc.end(), first);
                    // The walk may enter a cycle anywhere. Statements 4, 2, 7 are turned into 2,
                    // 7, 4, so the message starts at the earliest.
                    std::rotate(cyc.begin(), fi, cyc.end());
                    std::string path;
                    for (int c : cyc) path += s_.stmts[static_cast<size_t>(c)].name.text + " → ";
                    path += s_.stmts[static_cast<size_t>(first)].name.text;
                    const Stmt& st = s_.stmts[static_cast<size_t>(first)];
                    problem("CYCLE", "`" + st.name.text + "` depends on itself: " + path, st.name.start, st.name.end);
                    for (int c : cyc) reported.insert(c);
                }
                // Members are marked even when the message was skipped.
                for (int c : cyc) bindingState_[static_cast<size_t>(c)] = 3;  // in a cycle
            } else if (color[static_cast<size_t>(w)] == 0) {
                enter(w);
            }
        }
    }
}

std::string Checker::suggestName(std::string_view w) {
    // Each call compares the word with all candidates, so after 500 calls, counted together with
    // suggestFunction(), the answer is an empty string.
    if (++suggestions_ > 500) return {};
    struct Cand { std::string word; int cls; };
    std::vector<Cand> cands;
    for (auto& [n, si] : a_.bindings) cands.push_back({n, 0});
    for (auto& [n, pi] : a_.paramIndex) cands.push_back({n, 0});
    for (const auto& sp : seriesWords()) cands.push_back({std::string(sp.name), 1});
    std::string best;
    int bestD = 1000, bestCls = 9;
    bool bestFirst = false;
    for (const auto& c : cands) {
        if (!qualifies(w, c.word)) continue;
        int d = editDistance(w, c.word);
        bool first = !w.empty() && !c.word.empty() && std::tolower(static_cast<unsigned char>(w[0])) == std::tolower(static_cast<unsigned char>(c.word[0]));
        // The smallest key wins: least distance, then the same first letter ignoring case (false
        // sorts before true), then the script's own names before series words, then alphabetical
        // order. The last part makes ties independent of the order of candidates.
        auto key = std::make_tuple(d, !first, c.cls, c.word);
        auto bkey = std::make_tuple(bestD, !bestFirst, bestCls, best);
        if (best.empty() || key < bkey) {
            best = c.word;
            bestD = d;
            bestCls = c.cls;
            bestFirst = first;
        }
    }
    return best;
}

std::string Checker::suggestFunction(std::string_view w, bool withString) {
    if (++suggestions_ > 500) return {};
    std::vector<std::string> cands;
    for (const auto& f : functions()) cands.emplace_back(f.name);
    if (withString)
        for (auto p : {"open", "high", "low", "close", "volume"}) cands.emplace_back(p);
    std::string best;
    int bestD = 1000;
    bool bestFirst = false;
    for (const auto& c : cands) {
        if (!qualifies(w, c)) continue;
        int d = editDistance(w, c);
        bool first = !w.empty() && std::tolower(static_cast<unsigned char>(w[0])) == std::tolower(static_cast<unsigned char>(c[0]));
        // The order is that of suggestName() without the word class.
        if (best.empty() || std::make_tuple(d, !first, c) < std::make_tuple(bestD, !bestFirst, best)) {
            best = c;
            bestD = d;
            bestFirst = first;
        }
    }
    return best;
}

}  // namespace qm::engine::lang::checking
