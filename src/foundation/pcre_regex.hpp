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

    struct TOptions {
        bool caseless = false;
        bool multiLine = false;    // "^" and "$" also match at line starts and ends inside the subject
        uint32_t matchLimit = 0;   // match steps before the library gives up; 0: the library's own
    };

    explicit TPcreRegex(std::string_view pattern, bool caseless = false)
        : TPcreRegex(pattern, TOptions{caseless, false, 0}) {}
    TPcreRegex(std::string_view pattern, const TOptions& options);
    ~TPcreRegex();
    TPcreRegex(const TPcreRegex&) = delete;
    TPcreRegex& operator=(const TPcreRegex&) = delete;

    bool Valid() const { return FCode != nullptr; }
    // The first match in subject: spans[0] the whole match, then one span per group. A pattern
    // that failed to compile, or a match the library gives up on, counts as no match; the
    // library's error is logged, once per kind of error and pattern.
    bool Search(std::string_view subject, std::vector<TSpan>* spans = nullptr) const;
    // Every match of subject replaced by replacement ("$1", "${name}" and "$$" as the library
    // reads them) into out. False with a message in error when the pattern did not compile or
    // the replacement cannot be applied; out is then left alone.
    bool SubstituteAll(std::string_view subject, std::string_view replacement, std::string& out,
                       std::string& error) const;

private:
    void ReportError(int rc) const;

    std::string FPattern;
    void* FCode = nullptr;     // pcre2_code_8
    void* FContext = nullptr;  // pcre2_match_context_8 with the match limit; null: the library's
    mutable std::atomic<uint64_t> FReported{0};  // error kinds logged so far, one bit each
    std::string FCompileError;  // why the pattern did not compile; empty when it did
};

}  // namespace trv
