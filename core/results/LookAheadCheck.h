#pragma once
// The look-ahead check of a signals command: the command run on the whole data and on copies cut
// at a number of days (or with every later price doubled or halved), the rows on and before each
// cut day compared with those from the whole data.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Moment.h"
#include "core/values/SecurityID.h"

namespace qm::core {

// Which copy of the data gave different rows.
enum class LookAheadCopy { cut, doubled, halved };

template <>
struct EnumText<LookAheadCopy> {
    static constexpr std::array<std::pair<LookAheadCopy, std::string_view>, 3> values{{
        {LookAheadCopy::cut, "cut"},
        {LookAheadCopy::doubled, "doubled"},
        {LookAheadCopy::halved, "halved"},
    }};
};

struct LookAheadCheck {
    struct Cut {
        using Copy = LookAheadCopy;

        struct Row {
            Moment date;
            SecurityID id;

            static Row fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Row&, const Row&) = default;
        };

        Moment date;  // the cut day; a cut's identity in lists
        bool ok = false;
        std::optional<Copy> copy;
        std::optional<std::string> file;
        std::optional<Row> row;
        std::optional<std::string> message;

        static Cut fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Cut&, const Cut&) = default;
    };

    bool ok = false;
    std::string message;
    int64_t rows = 0;
    std::vector<Cut> cuts;

    // The cuts that are not ok, in order.
    std::vector<Cut> failed() const;

    static LookAheadCheck fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const LookAheadCheck&, const LookAheadCheck&) = default;
};

}  // namespace qm::core
