#pragma once
// Comparing and matching texts the way the user's language does: accents sort with their letters
// ("étude" before "fable"), case is ignored, runs of digits compare by value; names match under
// full Unicode case folding ("ÄPFEL.csv" and "äpfel.csv" are one name).
#include <QLocale>
#include <string>
#include <string_view>

namespace qm::kit {

struct TextOrder {
    // <0, 0 or >0 by the locale's collation (case ignored, numbers by value); texts the collation
    // finds equal fall back to byte order, so only identical texts compare equal.
    static int compare(std::string_view a, std::string_view b, const QLocale& locale = QLocale());
    // The key two names share when they differ only in case: NFC, then full case folding.
    static std::string folded(std::string_view text);
};

}  // namespace qm::kit
