#pragma once
// Readable failure messages for the editing model's values.
#include <QString>
#include <QStringList>
#include <ostream>

#include "kit/Editor/TextRange.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }

namespace qm::kit {
inline void PrintTo(const TextRange& r, std::ostream* os) { *os << '{' << r.location << ", " << r.length << '}'; }
}  // namespace qm::kit
