#pragma once
// Splits the bytes of the engine's output into lines at each line feed. A line keeps neither its
// line feed nor anything else; a carriage return before the line feed stays in the line; bytes
// after the last line feed wait for more (and are lost if the output ends).
#include <string>
#include <string_view>
#include <vector>

namespace qm::kit {

class LineSplitter {
public:
    std::vector<std::string> append(std::string_view bytes) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (;;) {
            size_t lf = bytes.find('\n', start);
            if (lf == std::string_view::npos) break;
            partial_.append(bytes.substr(start, lf - start));
            lines.push_back(std::move(partial_));
            partial_.clear();
            start = lf + 1;
        }
        partial_.append(bytes.substr(start));
        return lines;
    }
    const std::string& partial() const { return partial_; }

private:
    std::string partial_;
};

}  // namespace qm::kit
