#include "foundation/pcre_regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "foundation/buffered_logger.hpp"

namespace trv {

TPcreRegex::TPcreRegex(std::string_view pattern, bool caseless, uint32_t matchLimit) : FPattern(pattern) {
    if (matchLimit != 0) {
        pcre2_match_context* mc = pcre2_match_context_create(nullptr);
        if (mc != nullptr) pcre2_set_match_limit(mc, matchLimit);
        FContext = mc;
    }
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    if (ctx == nullptr) return;
    pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          caseless ? PCRE2_CASELESS : 0u, &err, &errOffset, ctx);
    pcre2_compile_context_free(ctx);
}

TPcreRegex::~TPcreRegex() {
    pcre2_code_free(static_cast<pcre2_code*>(FCode));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(FContext));
}

void TPcreRegex::ReportError(int rc) const {
    // Match errors are small negative numbers; any others share the last bit.
    const unsigned kind = rc < 0 && rc > -64 ? unsigned(-rc) : 63u;
    const uint64_t bit = uint64_t(1) << kind;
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
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (md == nullptr) return false;
    // An empty view may carry a null pointer, which the library refuses.
    const char* data = subject.data() != nullptr ? subject.data() : "";
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(data), subject.size(), 0, 0, md,
                               static_cast<pcre2_match_context*>(FContext));
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) ReportError(rc);
    if (rc > 0 && spans != nullptr) {
        uint32_t groups = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        spans->assign(groups + 1, TSpan{});
        for (uint32_t i = 0; i <= groups && int(i) < rc; ++i) {
            if (ov[2 * i] == PCRE2_UNSET) continue;
            (*spans)[i] = TSpan{ov[2 * i], ov[2 * i + 1] - ov[2 * i], true};
        }
    }
    pcre2_match_data_free(md);
    return rc > 0;
}

}  // namespace trv
