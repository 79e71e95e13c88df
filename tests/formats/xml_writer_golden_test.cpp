// The result document of a hand-built job state, whole, against the golden text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "formats/xml_writer.hpp"
#include "writer_fixture.hpp"

namespace trv {
namespace {

using testing_writer::WriterTest;

std::string Golden(const std::string& name) {
    std::ifstream in(std::string(TRV_TEST_DATA_DIR) + "/formats/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Today's date stands in the system information only; the golden text holds DATE there.
std::string Masked(std::string text) {
    const std::string today = TodayDateText();
    for (size_t pos = text.find(today); pos != std::string::npos; pos = text.find(today, pos))
        text.replace(pos, today.size(), "DATE");
    return text;
}

class WriterGolden : public WriterTest {};

TEST_F(WriterGolden, NewNamesDocumentOfOneLoadedContainer) {
    Features("");
    const std::string text = Build(1, "JOB-1");
    if (const char* out = std::getenv("TRV_WRITE_ACTUAL")) std::ofstream(out) << text;
    EXPECT_EQ(Masked(text), Golden("writer_result_new.xml"));
    // The open line was lowered by both blocks and stays lowered in the job state.
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 5);
}

}  // namespace
}  // namespace trv
