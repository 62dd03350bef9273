#pragma once
// A back-and-forward history of places, like a browser's, over any place type with equality.
// Rapid visits may merge into one step, and places that have become unavailable are skipped (and
// forgotten) when stepping.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace qm::kit {

template <class Place>
class NavigationHistory {
public:
    using Clock = std::chrono::steady_clock;
    using Moment = Clock::time_point;
    using Merge = std::function<bool(const Place& current, const Place& next)>;
    using Available = std::function<bool(const Place&)>;

    // The most places `back` keeps.
    static constexpr size_t limit = 100;
    // Visits closer together than this may merge.
    static constexpr std::chrono::milliseconds mergeWindow{1000};

    // Oldest first; the last entry is the one Back returns.
    const std::vector<Place>& back() const { return back_; }
    // The last entry is the one Forward returns.
    const std::vector<Place>& forward() const { return forward_; }
    const std::optional<Place>& current() const { return current_; }
    // The distant past at the start and after every step.
    Moment lastMove() const { return lastMove_; }

    void visit(const Place& place, Moment at, const Merge& merge) {
        if (current_ && *current_ == place) return;
        const bool recent = lastMove_ != Moment::min() && (at < lastMove_ || at - lastMove_ < mergeWindow);
        if (current_ && recent && merge && merge(*current_, place)) {
            current_ = place;
            if (!back_.empty() && back_.back() == place) back_.pop_back();
            lastMove_ = at;
            return;
        }
        if (current_) {
            back_.push_back(*current_);
            if (back_.size() > limit) back_.erase(back_.begin(), back_.begin() + std::ptrdiff_t(back_.size() - limit));
        }
        current_ = place;
        forward_.clear();
        lastMove_ = at;
    }

    // Replaces the current place, when there is one; nothing else changes.
    void update(const Place& place) {
        if (current_) current_ = place;
    }

    // Gives every place, behind, ahead and current, as `change` makes it (an item renamed: its
    // places name it anew). Places behind or ahead that then equal their neighbour, or the current
    // place at the end of a list, are dropped: a step never leads to where one already is.
    void rewrite(const std::function<Place(const Place&)>& change) {
        if (current_) current_ = change(*current_);
        for (auto* list : {&back_, &forward_}) {
            std::vector<Place> kept;
            kept.reserve(list->size());
            for (const auto& p : *list) {
                Place q = change(p);
                if (kept.empty() || !(kept.back() == q)) kept.push_back(std::move(q));
            }
            while (!kept.empty() && current_ && kept.back() == *current_) kept.pop_back();
            *list = std::move(kept);
        }
    }

    bool canGoBack(const Available& available) const { return anyAvailable(back_, available); }
    bool canGoForward(const Available& available) const { return anyAvailable(forward_, available); }

    std::optional<Place> goBack(const Available& available) { return step(back_, forward_, available); }
    std::optional<Place> goForward(const Available& available) { return step(forward_, back_, available); }

private:
    static bool anyAvailable(const std::vector<Place>& list, const Available& available) {
        for (const auto& p : list)
            if (available(p)) return true;
        return false;
    }

    std::optional<Place> step(std::vector<Place>& from, std::vector<Place>& to, const Available& available) {
        size_t i = from.size();
        while (i > 0 && !available(from[i - 1])) --i;
        if (i == 0) return std::nullopt;  // nothing available: the list stays as it was
        Place p = from[i - 1];
        from.resize(i - 1);
        if (current_) to.push_back(*current_);
        current_ = p;
        lastMove_ = Moment::min();
        return p;
    }

    std::vector<Place> back_;
    std::vector<Place> forward_;
    std::optional<Place> current_;
    Moment lastMove_ = Moment::min();
};

}  // namespace qm::kit
