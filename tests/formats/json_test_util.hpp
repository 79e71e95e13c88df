// Shared helpers of the JSON reader and writer tests: a fresh master-data store and facade per
// test, and documents parsed from literals.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "data_files.hpp"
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

using testing_files::DataPath;
using testing_files::ReadFile;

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
