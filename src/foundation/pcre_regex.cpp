/*
 * Compiles a pattern once in the constructor and then runs it through Search or SubstituteAll,
 * both of which test FCode first, so a pattern that did not compile never reaches the matcher.
 * Search sends library errors to ReportError and returns false, while SubstituteAll hands its
 * error text to the caller. Match data is created per call, and the only member that changes after
 * construction is the atomic FReported.
 */
#include "foundation/pcre_regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "foundation/buffered_logger.hpp"

namespace trv {

namespace {

std::string ErrorText(int code) {
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(code, buf, sizeof buf);
    // A negative n means the library gave no complete text for the code, so the bare number stands
    // in.
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buf), size_t(n));
}

}  // namespace

TPcreRegex::TPcreRegex(std::string_view pattern, const TOptions& options) : FPattern(pattern) {
    if (options.matchLimit != 0) {
        pcre2_match_context* mc = pcre2_match_context_create(nullptr);
        if (mc != nullptr) pcre2_set_match_limit(mc, options.matchLimit);
        FContext = mc;
    }
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    if (ctx == nullptr) return;
    pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    const uint32_t flags = (options.caseless ? PCRE2_CASELESS : 0u) | (options.multiLine ? PCRE2_MULTILINE : 0u);
    const char* data = pattern.data() != nullptr ? pattern.data() : "";
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(data), pattern.size(), flags, &err, &errOffset, ctx);
    pcre2_compile_context_free(ctx);
    if (FCode == nullptr) FCompileError = ErrorText(err) + " at offset " + std::to_string(errOffset);
}

TPcreRegex::~TPcreRegex() {
    // Both free functions accept null, so a failed compile or an unset match limit needs no test
    // here.
    pcre2_code_free(static_cast<pcre2_code*>(FCode));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(FContext));
}

void TPcreRegex::ReportError(int rc) const {
    // Match errors are small negative numbers; any others share the last bit.
    const unsigned kind = rc < 0 && rc > -64 ? unsigned(-rc) : 63u;
    const uint64_t bit = uint64_t(1) << kind;
    // fetch_or returns the bits as they were before, so of several threads meeting the same error
    // only the first logs it. For example, rc -47 uses bit 47, while -70 falls to the shared bit
    // 63.
    if ((FReported.fetch_or(bit, std::memory_order_relaxed) & bit) != 0) return;
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(rc, text, sizeof text) < 0) text[0] = 0;
    GetBufferedLogger()->Log("Pattern match failed (" + std::string(reinterpret_cast<const char*>(text)) +
                                 "), taken as no match: " + FPattern.substr(0, 80),
                             0, LL_ERROR);
}

bool TPcreRegex::Search(std::string_view subject, std::vector<TSpan>* spans) const {
    if (FCode == nullptr) return false;
    auto* code = static_cast<pcre2_code*>(FCode);
    // Sized from the pattern, the match data has room for all groups, so a successful match gives
    // rc above 0.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (md == nullptr) return false;
    // An empty view may carry a null pointer, which the library refuses.
    const char* data = subject.data() != nullptr ? subject.data() : "";
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(data), subject.size(), 0, 0, md,
                               static_cast<pcre2_match_context*>(FContext));
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) ReportError(rc);
    // Without a match the caller's spans keep their old content.
    if (rc > 0 && spans != nullptr) {
        uint32_t groups = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        spans->assign(groups + 1, TSpan{});
        // rc is the highest group that matched plus one: with three groups and only the first set,
        // rc is 2, and spans 2 and 3 stay unmatched. A skipped group below that is marked
        // PCRE2_UNSET.
        for (uint32_t i = 0; i <= groups && int(i) < rc; ++i) {
            if (ov[2 * i] == PCRE2_UNSET) continue;
            (*spans)[i] = TSpan{ov[2 * i], ov[2 * i + 1] - ov[2 * i], true};
        }
    }
    pcre2_match_data_free(md);
    return rc > 0;
}

bool TPcreRegex::SubstituteAll(std::string_view subject, std::string_view replacement, std::string& out,
                               std::string& error) const {
    if (FCode == nullptr) {
        error = FCompileError;
        return false;
    }
    auto* code = static_cast<pcre2_code*>(FCode);
    const char* data = subject.data() != nullptr ? subject.data() : "";
    const char* rep = replacement.data() != nullptr ? replacement.data() : "";
    // First try into a buffer of a likely size; the library tells the size it needs when short.
    std::string buf(subject.size() + subject.size() / 2 + 256, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Holds the capacity going in. On success it comes back as the length without the closing
        // zero, and on a short buffer as the size needed including it.
        PCRE2_SIZE outLen = buf.size();
        const int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(data), subject.size(), 0,
                                        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr,
                                        nullptr, reinterpret_cast<PCRE2_SPTR>(rep), replacement.size(),
                                        reinterpret_cast<PCRE2_UCHAR*>(buf.data()), &outLen);
        if (rc >= 0) {
            buf.resize(outLen);
            out = std::move(buf);
            return true;
        }
        // Only a first shortage of room earns the second attempt.
        if (rc != PCRE2_ERROR_NOMEMORY || attempt > 0) {
            error = ErrorText(rc);
            return false;
        }
        buf.assign(outLen, '\0');
    }
    return false;
}

}  // namespace trv
