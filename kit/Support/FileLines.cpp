/*
 * Reads a file chunk by chunk and picks out the wanted lines by counting line feeds. A line can
 * span chunks, so `buffer` carries its bytes over and is decoded only once the line is complete; a
 * UTF-8 sequence cut by a chunk's edge stays whole that way.
 */
#include "kit/Support/FileLines.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace {

std::string fileLineText(std::string& bytes) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    // Invalid sequences decode to U+FFFD.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace

std::optional<std::map<int, std::string>> FileLines::read(const std::filesystem::path& file,
                                                          const std::set<int>& lines) {
    // The set is ordered, so its last element is the highest; numbers below 1 beside valid ones
    // simply never match.
    if (lines.empty() || *lines.rbegin() <= 0) return std::nullopt;
    const int last = *lines.rbegin();
    try {
        RegularFile::check(file);
    } catch (const RegularFile::Refused&) {
        return std::nullopt;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> handle(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!handle) return std::nullopt;

    std::map<int, std::string> found;
    std::vector<char> chunk(chunkSize);
    std::string buffer;
    int line = 1;
    bool wanted = lines.contains(line);
    for (;;) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), handle.get());
        if (count == 0) break;
        const char* at = chunk.data();
        const char* end = at + count;
        while (at < end) {
            const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (!feed) {
                if (wanted) buffer.append(at, end);
                break;
            }
            const char* stop = static_cast<const char*>(feed);
            if (wanted) {
                buffer.append(at, stop);
                found[line] = fileLineText(buffer);
            }
            buffer.clear();
            ++line;
            if (line > last) return found;
            wanted = lines.contains(line);
            at = stop + 1;
        }
        if (count < chunk.size() && std::ferror(handle.get())) break;
    }
    if (!buffer.empty()) found[line] = fileLineText(buffer);
    return found;
}

}  // namespace qm::kit
