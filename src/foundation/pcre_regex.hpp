// A compiled PCRE2 pattern over bytes (no UTF mode, so any input is safe to match). A line feed
// alone ends a line, whatever the library was built with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

    // matchLimit 0 keeps the library's own limit of match steps.
    explicit TPcreRegex(std::string_view pattern, bool caseless = false, uint32_t matchLimit = 0);
    ~TPcreRegex();
    TPcreRegex(const TPcreRegex&) = delete;
    TPcreRegex& operator=(const TPcreRegex&) = delete;

    bool Valid() const { return FCode != nullptr; }
    // The first match in subject: spans[0] the whole match, then one span per group. A pattern
    // that failed to compile, or a match the library gives up on, counts as no match; the
    // library's error is logged, once per kind of error and pattern.
    bool Search(std::string_view subject, std::vector<TSpan>* spans = nullptr) const;

private:
    void ReportError(int rc) const;

    std::string FPattern;
    void* FCode = nullptr;     // pcre2_code_8
    void* FContext = nullptr;  // pcre2_match_context_8 with the match limit; null: the library's
    mutable std::atomic<uint64_t> FReported{0};  // error kinds logged so far, one bit each
};

}  // namespace trv
