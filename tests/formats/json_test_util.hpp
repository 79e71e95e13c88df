// Shared helpers of the JSON reader and writer tests: a fresh master-data store and facade per
// test, and documents parsed from literals.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "formats/json_parser.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace trv::testing_json {

inline std::unique_ptr<TJsonDocument> Doc(std::string_view text) {
    std::string error;
    auto doc = TJsonDocument::Parse(text, &error);
    EXPECT_NE(doc, nullptr) << error << "\n" << text;
    return doc;
}

inline std::string DataPath(std::string_view name) {
    return std::string(TRV_TEST_DATA_DIR) + "/formats/" + std::string(name);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class JsonParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        store = GetStaticData();
        lh = GetListHandler();
        parser = std::make_unique<TJsonParser>(lh, store);
    }
    void TearDown() override {
        parser.reset();
        lh.reset();
        store.reset();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
    }

    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::unique_ptr<TJsonParser> parser;
};

}  // namespace trv::testing_json
