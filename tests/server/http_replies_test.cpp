/*
 * Checks the outbound HTTP calls of TCPIP against a loopback peer: the Locus login, the Locus
 * result posts and the VoicePick posts. The fixture puts the peer's port into a settings file and
 * loads it; a test then sets the peer's answers, makes the call with a job whose output is already
 * filled in, and compares the return value, the recorded requests and the log. The last test goes
 * through the TCP server with a fake worker instead. Settings, HTTP limits and the list handler
 * are shared by the whole process, so the tests put them back or reset them around their use.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "formats/json_parser.hpp"
#include "formats/locus_state.hpp"
#include "foundation/helpers.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/xml_product.hpp"
#include "server/http_peer.hpp"
#include "server/tcp_fixture.hpp"
#include "server/tcp_server.hpp"

namespace trv {
namespace {

using test::Header;
using test::TPeer;
using test::TRequest;

constexpr char kPassword[] = "pw-Secret-1";
constexpr char kClientSecret[] = "vp-Secret-2";
constexpr char kToken[] = "tok-Secret-3";

// Settings naming the peer as the Locus site VORQ and as the VoicePick endpoint.
class THttpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer is a member, so it is already listening here and its port can go into the URLs.
        const std::string base = "http://127.0.0.1:" + std::to_string(peer.Port());
        folders = std::make_unique<test::TServerFolders>(
            "[LocusVORQ]\nLoginURL=" + base + "/login\nPayloadURL=" + base + "/post\nUsername=user1\nPassword=" +
            kPassword + "\n[VoicePick]\nEndPoint=" + base + "/vp\nClientId=cid\nClientSecret=" + kClientSecret + "\n");
        // Reset before GetIO, so that the settings come from this test's file and not from an
        // earlier test.
        ResetIOForTests();
        GetIO(folders->Ini());
        // Without a pause the tests with four attempts per part take no waiting time; TearDown
        // puts back 500 ms.
        TCPIP::SetHttpRetryPauseForTests(std::chrono::milliseconds(0));
        // Looked up after the settings are loaded, since the endpoint comes from them. The token
        // is set by hand, so the reply tests need no login first.
        endpoint = GetIO()->GetProperties().FindLocusEndpoint("VORQ");
        endpoint->SetToken(kToken);
    }
    void TearDown() override {
        TCPIP::SetHttpRetryPauseForTests(std::chrono::milliseconds(500));
        // No log line may carry a secret.
        const std::string basic = EncodeBase64(std::string("user1:") + kPassword);
        // Runs after each test of the fixture, so every path exercised here, failures included, is
        // also checked for secrets in its log lines.
        for (const std::string& line : log.Texts()) {
            for (const std::string& secret : {std::string(kPassword), std::string(kClientSecret), std::string(kToken), basic})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        ResetIOForTests();
    }
    // Stands in for a planned job: the output is set directly, so no engine has to run.
    std::shared_ptr<TJob> JobWithOutput(const std::string& output) {
        auto job = std::make_shared<TJob>(CALLER_TCP, JIF_LONG_NEW);
        job->putPayloadOut(output);
        return job;
    }
    // The bodies of the result posts.
    std::vector<std::string> Bodies() {
        std::vector<std::string> bodies;
        for (const TRequest& r : peer.Requests())
            if (r.path == "/post") bodies.push_back(r.body);
        return bodies;
    }

    // Declared first and so destroyed last: the log capture outlives the peer and the folders.
    test::TLogCapture log;
    TPeer peer;
    std::unique_ptr<test::TServerFolders> folders;
    TLocusEndpoint* endpoint = nullptr;
};

TEST_F(THttpFixture, LoginTakesTheTokenOrKeepsThePreviousOne) {
    struct TCase {
        const char* body;
        bool ok;
        const char* token;
    };
    // The key matches in any letter case, and nothing, one blank or a tab may stand between colon
    // and value. Two blanks, as in the fourth case, count as no token. A raw line break inside the
    // value is kept as part of the token.
    const TCase cases[] = {
        {"{\"Token\": \"abc\", \"x\": 1}", true, "abc"},
        {"{\"token\":\"abc\"}", true, "abc"},
        {"{\n  \"TOKEN\":\t\"multi\nline\"\n}", true, "multi\nline"},
        {"{\"Token\":  \"abc\"}", false, kToken},
        {"no token here", false, kToken},
    };
    for (const TCase& c : cases) {
        // Set anew for each case; otherwise the "abc" of an earlier case would still be there and
        // a failed login could not be seen to keep the previous token.
        endpoint->SetToken(kToken);
        peer.Answer(200, c.body, 200);
        std::string status;
        EXPECT_EQ(TCPIP::LocusLogin("VORQ", status), c.ok) << c.body;
        EXPECT_EQ(status, c.ok ? "OK" : "No token found in the login reply") << c.body;
        EXPECT_EQ(endpoint->Token(), c.token) << c.body;
        const auto requests = peer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/login");
        EXPECT_EQ(requests[0].body, "");
        EXPECT_EQ(Header(requests[0].headers, "Authorization"),
                  "Basic " + EncodeBase64(std::string("user1:") + kPassword));
        EXPECT_EQ(Header(requests[0].headers, "Accept"), "*/*");
    }
    std::string status = "x";
    // An unknown site fails, yet the status changes from "x" to "OK", so a caller has to go by the
    // return value and not by the status text.
    EXPECT_FALSE(TCPIP::LocusLogin("NOPE", status));
    EXPECT_EQ(status, "OK");
}

// A reply body over the cap and a call over the total time both end the call as a failure.
TEST_F(THttpFixture, AReplyOverTheBodyCapOrTheTotalTimeFails) {
    TCPIP::SetHttpLimitsForTests(std::chrono::seconds(120), 1024);
    // The body is 16 + 2000 = 2016 bytes, over the cap of 1024. The token stands at its very
    // front, so the failure comes from the size and not from a missing token.
    peer.Answer(200, "{\"Token\": \"abc\"}" + std::string(2000, ' '), 200);
    std::string status;
    EXPECT_FALSE(TCPIP::LocusLogin("VORQ", status));
    EXPECT_EQ(status, "Reply body larger than 1024 bytes");
    EXPECT_EQ(endpoint->Token(), kToken);

    // The cap goes back up to 1048576, so only the time can fail this call: 300 ms allowed against
    // an answer that comes after 3 s.
    TCPIP::SetHttpLimitsForTests(std::chrono::milliseconds(300), 1048576);
    peer.Answer(200, "{\"Token\": \"abc\"}", 200);
    peer.Delay(std::chrono::seconds(3));
    EXPECT_FALSE(TCPIP::LocusLogin("VORQ", status));
    EXPECT_NE(status.find("timed out"), std::string::npos) << status;
    EXPECT_EQ(endpoint->Token(), kToken);
    peer.Delay(std::chrono::milliseconds(0));
    // The limits outlast the fixture, so they are put back here. The checks above are EXPECT and
    // not ASSERT, so a failed one still reaches this line.
    TCPIP::SetHttpLimitsForTests(std::chrono::seconds(120), 1048576);
}

// The same 204 is judged differently: a login needs a token from the reply and fails with the
// status text, while a post only needs to be accepted.
TEST_F(THttpFixture, NoContentIsAPostAcceptedAndALoginRefused) {
    peer.Answer(204, "{\"Token\": \"abc\"}", 204);
    std::string status;
    EXPECT_FALSE(TCPIP::LocusLogin("VORQ", status));
    EXPECT_EQ(status, "No Content");
    EXPECT_EQ(endpoint->Token(), kToken);
    EXPECT_TRUE(TCPIP::LocusReply(*JobWithOutput("{\"OrderJob\":1}"), "VORQ", *GetBufferedLogger()));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"{\"OrderJob\":1}"}));
}

TEST_F(THttpFixture, EveryPartLongerThanNineCharactersIsPostedWithTheToken) {
    peer.Answer(200, "", 200);
    // The separator cuts this into five parts. {"a":11111} has 11 characters and {"b":2222} and
    // {"c":3333} have 10, so they are posted; 123456789 has exactly 9 and is dropped, as is the
    // empty part after the last separator.
    const std::string output =
        "{\"a\":11111}-==XYZZY==-123456789-==XYZZY==-{\"b\":2222}-==XYZZY==-{\"c\":3333}-==XYZZY==-";
    EXPECT_TRUE(TCPIP::LocusReply(*JobWithOutput(output), "VORQ", *GetBufferedLogger()));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"{\"a\":11111}", "{\"b\":2222}", "{\"c\":3333}"}));
    for (const TRequest& r : peer.Requests()) {
        EXPECT_EQ(r.path, "/post");
        EXPECT_EQ(Header(r.headers, "Authorization"), std::string("Bearer ") + kToken);
        EXPECT_EQ(Header(r.headers, "Content-Type"), "application/json");
        EXPECT_EQ(Header(r.headers, "Accept"), "application/json");
        EXPECT_EQ(Header(r.headers, "Accept-Encoding"), "UTF-8");
    }
    // A site that is not in the settings counts as success here, unlike in LocusLogin, which
    // returns false for it.
    EXPECT_TRUE(TCPIP::LocusReply(*JobWithOutput(output), "NOPE", *GetBufferedLogger()));
}

TEST_F(THttpFixture, TheLastPartDecidesAfterFourAttempts) {
    // Refuses by content, so one call can have both an accepted and a refused part. Answer does
    // not clear this function, so it holds for both calls below.
    peer.Refuse([](const std::string& body) { return body.find("refused") != std::string::npos; });
    const std::string good = "{\"accepted\":1}";
    const std::string bad = "{\"refused\":1}";
    peer.Answer(200, "", 200);
    EXPECT_FALSE(TCPIP::LocusReply(*JobWithOutput(good + "-==XYZZY==-" + bad), "VORQ", *GetBufferedLogger()));
    // The accepted part goes out once, the refused one four times. In the second call the refused
    // part comes first, and its failure neither stops the next part nor shows in the result.
    EXPECT_EQ(Bodies(), (std::vector<std::string>{good, bad, bad, bad, bad}));
    peer.Answer(200, "", 200);
    EXPECT_TRUE(TCPIP::LocusReply(*JobWithOutput(bad + "-==XYZZY==-" + good), "VORQ", *GetBufferedLogger()));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{bad, bad, bad, bad, good}));
    const auto lines = log.Texts();
    // Each of the two calls logs retry 3 once, before its fourth and last attempt, so retry 4
    // never appears. The text names 500msec although the fixture set the pause to zero.
    EXPECT_EQ(test::CountOf(lines, "...retry 3 coming up in 500msec"), 2u);
    EXPECT_EQ(test::CountOf(lines, "...retry 4 coming up in 500msec"), 0u);
    // Two calls with four refused attempts each make 8 lines.
    EXPECT_EQ(test::CountOf(lines, "...bad response from Locus: 500 Internal Server Error [" + bad + "]"), 8u);
}

TEST_F(THttpFixture, AnUnreachableSiteFailsAfterFourAttempts) {
    {
        // Lives only to the end of this block: it supplies a port that was free a moment ago and
        // has no listener once the peer is destroyed, so connecting fails.
        TPeer gone;
        const std::string url = "http://127.0.0.1:" + std::to_string(gone.Port()) + "/post";
        endpoint->PayloadURL = url;
    }
    EXPECT_FALSE(TCPIP::LocusReply(*JobWithOutput("{\"OrderJob\":1}"), "VORQ", *GetBufferedLogger()));
    // With no HTTP answer there is no status to report, so this message differs from the "bad
    // response" one used for a 500.
    EXPECT_TRUE(test::StartsWithAny(log.Texts(), "...really bad response from Locus: ["));
}

TEST_F(THttpFixture, VoicePickGetsTheTextAfterTheSeparatorWithTheClientHeaders) {
    peer.Answer(200, "", 200);
    EXPECT_TRUE(TCPIP::BrennVoicePickReply(*JobWithOutput("<r/>-==XYZZY==-{\"route\":7}"), *GetBufferedLogger()));
    auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/vp");
    EXPECT_EQ(requests[0].body, "{\"route\":7}");
    EXPECT_EQ(Header(requests[0].headers, "client_id"), "cid");
    EXPECT_EQ(Header(requests[0].headers, "client_secret"), kClientSecret);
    EXPECT_EQ(Header(requests[0].headers, "Content-Type"), "application/json");

    // The first number is the login status, which VoicePick does not use here; the 503 is what its
    // post gets.
    peer.Answer(200, "", 503);
    EXPECT_FALSE(TCPIP::BrennVoicePickReply(*JobWithOutput("<r/>-==XYZZY==-{\"route\":7}"), *GetBufferedLogger()));
    peer.Answer(200, "", 200);
    // Without a separator there is no text to send. That counts as success, and since Answer has
    // just cleared the record, the empty list shows that nothing was posted.
    EXPECT_TRUE(TCPIP::BrennVoicePickReply(*JobWithOutput("<r/>"), *GetBufferedLogger()));
    EXPECT_TRUE(peer.Requests().empty());
    const auto lines = log.Texts();
    // One failed call gives one line, whereas a refused Locus part logs a line for each of its
    // four attempts.
    EXPECT_EQ(test::CountOf(lines, "...bad response from Mule (VoicePick): 503 Service Unavailable"), 1u);
    // Only the accepted post is logged as sent; the empty message says that nothing went.
    EXPECT_EQ(test::CountOf(lines, "Optimization result sent to VoicePick via Mule"), 1u);
    EXPECT_EQ(test::CountOf(lines, "Nothing sent to VoicePick: the message is empty"), 1u);
}

TEST_F(THttpFixture, WithoutAnEndpointNothingIsPostedNorLoggedAsSent) {
    // SetUp has already loaded settings with an endpoint, so they are dropped first. The fixture's
    // endpoint pointer belongs to those old settings and is not used in this test.
    ResetIOForTests();
    GetIO(folders->Ini() + ".none");  // no settings file: no [VoicePick] EndPoint
    // A missing endpoint is a failure, while an empty message with an endpoint set is a success.
    EXPECT_FALSE(TCPIP::BrennVoicePickReply(*JobWithOutput("<r/>-==XYZZY==-{\"route\":7}"), *GetBufferedLogger()));
    EXPECT_TRUE(peer.Requests().empty());
    const auto lines = log.Texts();
    EXPECT_EQ(test::CountOf(lines, "Optimization result sent to VoicePick via Mule"), 0u);
    EXPECT_EQ(test::CountOf(lines, "Optimization result NOT sent to VoicePick: no endpoint is set ([VoicePick] EndPoint)"),
              1u);
}

// The answers of a job planned into two totes are posted one by one, as they were written.
TEST_F(THttpFixture, TheOrderJobsOfTwoContainersArePostedAsWritten) {
    ResetListHandlerForTesting();
    ResetStaticDataForTesting();
    {
        TVolatileData vd(GetBufferedLogger(), GetListHandler(), GetStaticData());
        testing_locus::FillLocusState(vd, *GetListHandler(), {{"A", "EA", "C"}, {"B", "CS", "T"}},
                                      {{1, 0, 2}, {2, 1, 3}, {1, 1, 1}}, 2);
        TJsonParser writer(GetListHandler(), GetStaticData());
        // One answer for each container, 1 and 2, encoded from the same state.
        const std::vector<std::string> answers = {writer.EncodeOptimizedLoadLocus("", 1, vd),
                                                  writer.EncodeOptimizedLoadLocus("", 2, vd)};
        peer.Answer(200, "", 200);
        EXPECT_TRUE(TCPIP::LocusReply(*JobWithOutput(answers[0] + "-==XYZZY==-" + answers[1] + "-==XYZZY==-"), "VORQ",
                                      *GetBufferedLogger()));
        // Compares whole bodies in order, so a changed character, a swapped pair or a repeated
        // post would fail.
        EXPECT_EQ(Bodies(), answers);
        for (const TRequest& r : peer.Requests())
            EXPECT_EQ(Header(r.headers, "Authorization"), std::string("Bearer ") + kToken);
    }
    ResetListHandlerForTesting();
    ResetStaticDataForTesting();
}

// The message of a finished job goes to the endpoint as written, with the client's headers.
TEST_F(THttpFixture, TheVoicePickMessageOfAJobIsPostedAsWritten) {
    ResetListHandlerForTesting();
    ResetStaticDataForTesting();
    {
        auto product = std::make_unique<TXMLProduct>();
        product->productid = "SKU1";
        GetListHandler()->addProduct(std::move(product));
        TVolatileData vd(GetBufferedLogger(), GetListHandler(), GetStaticData());
        vd.Solution = std::make_unique<TXMLLoad>();
        vd.Solution->loadid = "ROUTE00001301231";
        auto line = std::make_unique<TXMLPtL>();
        line->autoid = 1;
        line->productid = "SKU1";
        vd.productsToLoadList.push_back(std::move(line));
        // Builds two containers with one block each. A block names its container by stage and
        // containerseqno, and the order line by autoid 1 and productid, so these numbers have to
        // agree.
        for (const int32_t stage : {1, 2}) {
            auto lc = std::make_unique<TXMLLoadedContainer>();
            lc->stage = stage;
            lc->seqno = stage;
            vd.loadedContainersList.push_back(std::move(lc));
            auto b = std::make_unique<TXMLBlock>();
            b->stage = stage;
            b->containerseqno = stage;
            b->autoid = 1;
            b->productid = "SKU1";
            b->quantity = 5;
            vd.loadedPackagesList.push_back(std::move(b));
        }
        const std::string message = TJsonParser::EncodeOptimizedLoadBrennVoicePick("", vd);
        // Shows that the encoder found the product; an empty message would be accepted without any
        // post and leave nothing to compare.
        ASSERT_NE(message.find("\"sku\": \"SKU1\""), std::string::npos) << message;
        peer.Answer(200, "", 200);
        EXPECT_TRUE(TCPIP::BrennVoicePickReply(*JobWithOutput("<r/>-==XYZZY==-" + message), *GetBufferedLogger()));
        const auto requests = peer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body, message);
        EXPECT_EQ(Header(requests[0].headers, "client_id"), "cid");
        EXPECT_EQ(Header(requests[0].headers, "client_secret"), kClientSecret);
    }
    ResetListHandlerForTesting();
    ResetStaticDataForTesting();
}

TEST(BrennReplies, ASynchronousJobGoesToVoicePickUnlessItsOutputSaysOtherwise) {
    // Comes before the server, whose settings need its port, and so also outlives it.
    TPeer peer;
    test::TTcpServer s("[VoicePick]\nEndPoint=http://127.0.0.1:" + std::to_string(peer.Port()) + "/vp\n");
    s.SetFeatures("Brenn");
    test::TFakeWorker worker;
    // The two request lines differ only in the loadid, whose ending "_ispatch" is what makes the
    // first one go to VoicePick.
    const std::string dispatch = "OPTIMIZE <vexlo><load loadid=\"R1_ispatch\"/></vexlo>";
    const std::string plain = "OPTIMIZE <vexlo><load loadid=\"R1\"/></vexlo>";
    struct TCase {
        const char* name;
        std::string line;
        std::string result;
        bool routeException;
        bool posted;
    };
    // The first case is the one that is posted; each later one changes a single thing that stops
    // the post: the request's loadid, a ponumber in the result, an unloaded product, or a route
    // exception for R1.
    const TCase cases[] = {
        {"dispatch", dispatch, "<r loadid=\"R1_a\"/>", false, true},
        {"no dispatch", plain, "<r loadid=\"R1_a\"/>", false, false},
        {"purchase order", dispatch, "<r loadid=\"R1_a\" ponumber=\"Order-7\"/>", false, false},
        {"unloaded", dispatch, "<r loadid=\"R1_a\"><unloadedproduct/></r>", false, false},
        {"route exception", dispatch, "<r loadid=\"R1_a\"/>", true, false},
    };
    for (const TCase& c : cases) {
        // Nothing in the loop takes the exception out again, so its case has to stay last or the
        // cases after it would run with it too.
        if (c.routeException) {
            auto exception = std::make_unique<TXMLBrennRouteException>();
            exception->routeid = "R1";
            GetListHandler()->addBrennRouteException(std::move(exception));
        }
        peer.Answer(200, "", 200);
        // The output is the result document, the separator and the VoicePick message. The client
        // must get only the part before the separator.
        worker.SetOutput(c.result + "-==XYZZY==-{\"vp\":1}");
        // The answer is the result document whatever happens to the post.
        EXPECT_EQ(test::Transcript(s.Port(), {c.line}), "100 <trevalo reply=\"JOB ACCEPTED\"/>\r\n" + c.result + "\r\n.\r\n")
            << c.name;
        // Answer emptied the record at the start of this pass, so the count is for this case
        // alone. It is read as soon as the client has its answer, without waiting.
        EXPECT_EQ(peer.Requests().size(), c.posted ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace trv
