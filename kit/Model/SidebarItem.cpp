/*
 * Gives the window's items equality and hashes that agree on canonically equivalent texts.
 * sameText() and textHash() both go through canonicalText(), so equal items land in the same hash
 * bucket.
 */
#include "kit/Model/SidebarItem.h"

#include <QString>
#include <functional>

namespace qm::kit {

namespace {

bool isAsciiText(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::string canonicalText(const std::string& s) {
    if (isAsciiText(s)) return s;
    return QString::fromStdString(s).normalized(QString::NormalizationForm_C).toStdString();
}

size_t mixHash(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

}  // namespace

bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Normalization leaves ASCII unchanged, so two ASCII texts with different bytes can't be
    // equivalent.
    if (isAsciiText(a) && isAsciiText(b)) return false;
    return canonicalText(a) == canonicalText(b);
}

size_t textHash(const std::string& text) { return std::hash<std::string>{}(canonicalText(text)); }

std::optional<std::string> SidebarItem::rememberedText() const {
    if (kind == Case::script) return "script:" + payload;
    if (kind == Case::portfolio) return "portfolio:" + payload;
    return std::nullopt;
}

size_t SidebarItem::hash() const {
    size_t h = mixHash(0, static_cast<size_t>(kind));
    // Equality ignores the payload of kinds that carry none, so the hash must leave it out too.
    return hasPayload() ? mixHash(h, textHash(payload)) : h;
}

size_t ResultsItem::hash() const {
    size_t h = mixHash(1, static_cast<size_t>(kind));
    return hasPayload() ? mixHash(h, textHash(payload)) : h;
}

size_t CompareChoice::hash() const {
    size_t h = mixHash(2, static_cast<size_t>(kind));
    return kind == Case::run ? mixHash(h, textHash(payload)) : h;
}

}  // namespace qm::kit
