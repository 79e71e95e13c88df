// Outbound HTTP of the server: login to and result posts for the Locus warehouse-robot platform,
// and the VoicePick message through its integration endpoint. Each call makes its own client
// handle; passwords, tokens and client secrets go only into request headers, never into the log.
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"
#include "foundation/payload.hpp"
#include "foundation/pcre_regex.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "server/tcp_server.hpp"

namespace trv {

namespace {

// Counts every post of one part, the first included: 4 means one try and at most three repeats.
constexpr int kLocusAttempts = 4;
std::atomic<int64_t> gRetryPauseMs{500};
// Every call ends within this time and keeps at most this much of a reply body: a peer that
// trickles bytes or answers without end cannot hold a worker or its memory.
std::atomic<int64_t> gTotalTimeoutMs{120000};
std::atomic<std::size_t> gMaxBody{1048576};

// The fields are long because curl_easy_setopt is variadic and reads a long for these options; an
// int passed there would not be converted.
struct TTimeouts {
    long connectMs;
    long responseSeconds;  // no byte received for this long ends the request
};
// The platform client's own defaults served the Locus calls.
constexpr TTimeouts kLocusTimeouts{60000, 30};
constexpr TTimeouts kVoicePickTimeouts{20000, 20};

// Post hands its address to both libcurl callbacks, which fill it while the transfer runs. An HTTP
// error such as 500 still counts as responded; only a transfer that failed leaves responded false,
// with the reason in error.
struct THttpResult {
    bool responded = false;  // a status line came back
    long code = 0;
    std::string statusText;  // the reason phrase of the status line
    std::string body;
    std::string error;  // why no response came back
    std::size_t maxBody = 0;
    bool bodyTooLarge = false;
};

// libcurl takes any return value other than the number of bytes offered as a write error and
// aborts. The limit is tested before appending, so a chunk that would cross it is dropped whole:
// with a limit of 1048576 and 1048000 bytes held, a chunk of 576 still fits and one of 577 ends
// the transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* r = static_cast<THttpResult*>(target);
    if (r->body.size() + size * count > r->maxBody) {
        r->bodyTooLarge = true;
        return 0;  // ends the transfer
    }
    r->body.append(data, size * count);
    return size * count;
}

// Keeps the reason phrase of the last status line (an interim 100 is followed by the real one).
std::size_t ReadHeaderLine(char* data, std::size_t size, std::size_t count, void* target) {
    // libcurl does not end header data with a zero byte, so the line is taken by its length.
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        const std::size_t codeStart = line.find(' ');
        // For "HTTP/1.1 404 Not Found" the blanks are at 8 and 12 and the text from 13 on is kept.
        // A line without a second blank, such as "HTTP/2 200", gives an empty reason phrase. The
        // npos test matters because npos + 1 wraps to 0 and would restart the search at the front.
        const std::size_t textStart = codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
        auto* r = static_cast<THttpResult*>(target);
        r->statusText = textStart == std::string_view::npos ? std::string() : std::string(line.substr(textStart + 1));
    }
    // The full count is returned for every header, used or not, since a smaller one would abort
    // the transfer.
    return size * count;
}

// One client handle, made per call; cookies live as long as it does.
class THttpClient {
public:
    explicit THttpClient(const TTimeouts& timeouts, bool cookies) : FTimeouts(timeouts) {
        static std::once_flag once;
        // The global set-up has to come before the first handle is made, and clients may be
        // created on several threads at once, so exactly one of them runs it while the others
        // wait.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        FHandle.reset(curl_easy_init());
        if (!FHandle) throw std::runtime_error("HTTP client could not be created");
        if (cookies) curl_easy_setopt(FHandle.get(), CURLOPT_COOKIEFILE, "");
    }

    // Does one blocking post. Transfer failures come back in the result instead of being thrown,
    // so callers test responded before they trust code; an exception comes only from building the
    // request, for instance when the header list cannot grow.
    THttpResult Post(const std::string& url, const std::string& body, const std::vector<std::string>& headers) {
        CURL* h = FHandle.get();
        THttpResult r;
        std::unique_ptr<curl_slist, TSlistFree> list;
        // No "Expect: 100-continue" round trip before the body.
        for (const std::string& header : headers) Append(list, header.c_str());
        Append(list, "Expect:");
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so body must outlive the transfer. The size is given
        // separately, which keeps zero bytes in the text from cutting it short and lets the login
        // post an empty body.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
        // Read once per call, so that the callback, the libcurl option and the error text all use
        // the same limit even if the setting changes meanwhile.
        r.maxBody = gMaxBody.load();
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
        // Refuses a reply whose announced length is already too large before its body is read;
        // AppendBody catches replies that announce no length.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBody));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(gTotalTimeoutMs.load()));
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeaderLine);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        // Keeps libcurl from using signals for its timeouts, which would disturb the other threads
        // of the process.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, FTimeouts.connectMs);
        // Together with the next option this ends a transfer that averages less than one byte a
        // second over the given time. A peer sending just above that rate passes here and is
        // stopped by the total timeout.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, FTimeouts.responseSeconds);
        const CURLcode rc = curl_easy_perform(h);
        // The error buffer and the header list are locals of this call while the handle lives on,
        // so both pointers are taken out before returning; the next Post sets its own.
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (rc != CURLE_OK) {
            // Both size checks end up here: the callback's abort arrives as a general write error,
            // which only the flag tells apart from other failures.
            if (r.bodyTooLarge || rc == CURLE_FILESIZE_EXCEEDED)
                r.error = "Reply body larger than " + std::to_string(r.maxBody) + " bytes";
            else
                r.error = error[0] != '\0' ? error : curl_easy_strerror(rc);
            // A transfer that broke off may have left part of a body; callers never get to see it.
            r.body.clear();
            return r;
        }
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.code);
        r.responded = true;
        return r;
    }

private:
    struct TCurlFree {
        void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
    };
    struct TSlistFree {
        void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
    };
    // On failure curl_slist_append returns null and leaves the old list untouched, so it is still
    // owned by list and freed when the exception unwinds.
    static void Append(std::unique_ptr<curl_slist, TSlistFree>& list, const char* header) {
        curl_slist* grown = curl_slist_append(list.get(), header);
        if (grown == nullptr) throw std::runtime_error("HTTP headers could not be built");
        // The grown list normally starts with the same node as before, so ownership is given up
        // first; a plain reset would free the nodes just extended.
        list.release();
        list.reset(grown);
    }

    const TTimeouts FTimeouts;
    std::unique_ptr<CURL, TCurlFree> FHandle;
};

// Characters of UTF-8 text.
std::size_t CharCount(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted: the two bytes C3 A9 of "é"
    // add one. Malformed text is not detected.
    for (const char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

std::string CodeAndText(const THttpResult& r) { return std::to_string(r.code) + " " + r.statusText; }

}  // namespace

// The setting holds for the whole process and is read anew at each pause, so it also affects a
// retry loop already running.
void TCPIP::SetHttpRetryPauseForTests(std::chrono::milliseconds pause) { gRetryPauseMs.store(pause.count()); }

void TCPIP::SetHttpLimitsForTests(std::chrono::milliseconds total, std::size_t maxBody) {
    gTotalTimeoutMs.store(total.count());
    gMaxBody.store(maxBody);
}

// The return value decides whether the login worked, not the status text: a site without an
// endpoint gives false with the status still "OK".
bool TCPIP::LocusLogin(const std::string& SiteId, std::string& status) {
    status = "OK";
    try {
        TLocusEndpoint* endpoint = GetIO()->GetProperties().FindLocusEndpoint(SiteId);
        if (endpoint == nullptr) return false;
        THttpClient client(kLocusTimeouts, false);
        const THttpResult r = client.Post(
            endpoint->LoginURL, "",
            {"Authorization: Basic " + EncodeBase64(endpoint->Username + ":" + endpoint->Password), "Accept: */*"});
        if (!r.responded) {
            status = r.error;
            return false;
        }
        status = r.statusText;
        if (r.code != 200) return false;
        // At most one character may stand between the key's colon and the opening quote (the blank
        // in the pattern counts for nothing).
        static const TPcreRegex tokenRe("(?isx)^.*?\"Token\": .?\"(.*?)\".*");
        std::vector<TPcreRegex::TSpan> spans;
        // Span 0 is the whole match and span 1 the token: a body of {"Token": "abc"} yields abc.
        // Letter case of the key is ignored, and the first such key counts.
        if (!tokenRe.Search(r.body, &spans) || spans.size() < 2 || !spans[1].matched) {
            // The previous token stays: the reply body is no token to send in a header.
            status = "No token found in the login reply";
            return false;
        }
        // LocusReply reads this token for its Bearer header, so a login has to succeed before
        // results are posted.
        endpoint->SetToken(r.body.substr(spans[1].start, spans[1].length));
        return true;
    } catch (const std::exception& e) {
        status = e.what();
        return false;
    }
}

// Cuts the job's output at the part separators and posts the parts one after another over one
// client, so cookies set by one reply go along with later posts. A site without an endpoint counts
// as success, with nothing sent.
bool TCPIP::LocusReply(TJob& Job, const std::string& SiteId, IBufferedLogger& Logger) {
    bool result = true;
    try {
        TLocusEndpoint* endpoint = GetIO()->GetProperties().FindLocusEndpoint(SiteId);
        if (endpoint == nullptr) return true;
        const std::string output = Job.getPayloadOut();
        Logger.Log("Return optimization result to Locus... length: " + std::to_string(CharCount(output)) + " " + SiteId);
        THttpClient client(kLocusTimeouts, true);
        const std::string_view separator = kPartSeparator;
        std::size_t from = 0;
        for (bool last = false; !last;) {
            const std::size_t at = output.find(separator, from);
            // No further separator means the rest of the output is the last part; output without
            // any separator is therefore one single part.
            last = at == std::string::npos;
            const std::string part = output.substr(from, last ? std::string::npos : at - from);
            from = last ? output.size() : at + separator.size();
            // Parts of up to nine characters are passed over without touching the result; ten
            // characters are the shortest that is sent.
            if (CharCount(part) <= 9) continue;
            Logger.Log("To Locus: " + part);
            // Built anew for each part, so a part picks up the token current at that moment, while
            // its retries repeat the same headers.
            const std::vector<std::string> headers = {"Content-Type: application/json", "Accept: application/json",
                                                      "Accept-Encoding: UTF-8",
                                                      "Authorization: Bearer " + endpoint->Token()};
            bool accepted = false;
            for (int attempt = 1; attempt <= kLocusAttempts && !accepted; ++attempt) {
                const THttpResult r = client.Post(endpoint->PayloadURL, part, headers);
                // Redirects are not followed, so a 302 counts as a bad response and is tried again
                // like a 500.
                if (r.responded && r.code >= 200 && r.code <= 299) {
                    Logger.Log("...good response from Locus: " + CodeAndText(r));
                    accepted = true;
                    break;
                }
                if (r.responded)
                    Logger.Log("...bad response from Locus: " + CodeAndText(r) + " [" + part + "]");
                else
                    Logger.Log("...really bad response from Locus: [" + r.error + "]");
                if (attempt < kLocusAttempts)
                    Logger.Log("...retry " + std::to_string(attempt) + " coming up in 500msec");
                std::this_thread::sleep_for(std::chrono::milliseconds(gRetryPauseMs.load()));
            }
            result = accepted;
        }
    } catch (const std::exception& e) {
        result = false;
        Logger.Log(std::string("...error during send of response to Locus: ") + e.what());
    }
    return result;
}

// Sends only what follows the first separator of the output, in a single attempt without retries;
// LocusReply, in contrast, goes through the parts from the front.
bool TCPIP::BrennVoicePickReply(TJob& Job, IBufferedLogger& Logger) {
    Logger.Log("Forward optimization result to VoicePick via Mule");
    bool result = true;
    try {
        const std::string output = Job.getPayloadOut();
        const std::size_t at = output.find(kPartSeparator);
        // Later separators stay in the message. Output without a separator gives an empty message,
        // which below is a warning and not a failure.
        const std::string message =
            at == std::string::npos ? std::string() : output.substr(at + std::string_view(kPartSeparator).size());
        Logger.Log("VoicePick message length: " + std::to_string(CharCount(message)));
        Logger.Log(message);
        const TTrevaloIniProperties& p = GetIO()->GetProperties();
        // Only what was accepted is logged as sent.
        if (message.empty()) {
            Logger.Log("Nothing sent to VoicePick: the message is empty", 0, LL_WARNING);
            return true;
        }
        // Tested after the empty message, so a missing endpoint is an error only when there is
        // something to send.
        if (p.BrennVoicePickEndpoint().empty()) {
            Logger.Log("Optimization result NOT sent to VoicePick: no endpoint is set ([VoicePick] EndPoint)", 0,
                       LL_ERROR);
            return false;
        }
        THttpClient client(kVoicePickTimeouts, false);
        const THttpResult r = client.Post(p.BrennVoicePickEndpoint(), message,
                                          {"Content-Type: application/json", "Accept: application/json",
                                           "Accept-Encoding: UTF-8", "client_id: " + p.BrennVoicePickClientId(),
                                           "client_secret: " + p.BrennVoicePickClientSecret()});
        // Thrown so that a failed transfer is logged and turned into false by the same handler as
        // other errors.
        if (!r.responded) throw std::runtime_error(r.error);
        if (r.code >= 200 && r.code <= 299) {
            Logger.Log("...good response from Mule (VoicePick): " + CodeAndText(r));
            Logger.Log("Optimization result sent to VoicePick via Mule");
        } else {
            result = false;
            Logger.Log("...bad response from Mule (VoicePick): " + CodeAndText(r), 0, LL_ERROR);
        }
    } catch (const std::exception& e) {
        result = false;
        Logger.Log(std::string("...error during send of response to VoicePick: ") + e.what(), 0, LL_ERROR);
    }
    return result;
}

}  // namespace trv
