// A compiled PCRE2 pattern over bytes (no UTF mode, so any input is safe to match). A line feed
// alone ends a line, whatever the library was built with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

class TPcreRegex {
public:
    struct TSpan {
        std::size_t start = 0;
        std::size_t length = 0;
        bool matched = false;
    };

    explicit TPcreRegex(std::string_view pattern, bool caseless = false);
    ~TPcreRegex();
    TPcreRegex(const TPcreRegex&) = delete;
    TPcreRegex& operator=(const TPcreRegex&) = delete;

    bool Valid() const { return FCode != nullptr; }
    // The first match in subject: spans[0] the whole match, then one span per group. A pattern
    // that failed to compile, or a match the library gives up on, counts as no match.
    bool Search(std::string_view subject, std::vector<TSpan>* spans = nullptr) const;

private:
    void* FCode = nullptr;  // pcre2_code_8
};

}  // namespace trv
