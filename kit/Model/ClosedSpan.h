#pragma once
// A closed range of ordered values, both ends included.
namespace qm::kit {

template <class T>
struct ClosedSpan {
    T lower{};
    T upper{};

    bool contains(const T& value) const { return !(value < lower) && !(upper < value); }
    friend bool operator==(const ClosedSpan&, const ClosedSpan&) = default;
};

}  // namespace qm::kit
