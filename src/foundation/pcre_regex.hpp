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

    // multiLine: "^" and "$" also match at line starts and ends inside the subject.
    explicit TPcreRegex(std::string_view pattern, bool caseless = false, bool multiLine = false);
    ~TPcreRegex();
    TPcreRegex(const TPcreRegex&) = delete;
    TPcreRegex& operator=(const TPcreRegex&) = delete;

    bool Valid() const { return FCode != nullptr; }
    // The first match in subject: spans[0] the whole match, then one span per group. A pattern
    // that failed to compile, or a match the library gives up on, counts as no match.
    bool Search(std::string_view subject, std::vector<TSpan>* spans = nullptr) const;
    // Every match of subject replaced by replacement ("$1", "${name}" and "$$" as the library
    // reads them) into out. False with a message in error when the pattern did not compile or
    // the replacement cannot be applied; out is then left alone.
    bool SubstituteAll(std::string_view subject, std::string_view replacement, std::string& out,
                       std::string& error) const;

private:
    void* FCode = nullptr;  // pcre2_code_8
    std::string FCompileError;  // why the pattern did not compile; empty when it did
};

}  // namespace trv
