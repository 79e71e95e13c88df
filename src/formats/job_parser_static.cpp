// The job parser's file operations: master-data files and the two Brenn side files.
#include <cerrno>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "formats/job_parser.hpp"
#include "foundation/text.hpp"

namespace trv {

bool ReadJoinedLines(const std::string& filename, std::string& text, std::string& error) {
    text.clear();
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        error = "Cannot open file " + filename + ": " + std::generic_category().message(errno);
        return false;
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        first = false;
        text += line;
    }
    if (in.bad()) {
        error = "Cannot read file " + filename + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

bool TTRV5Parser::ReadDocument(const std::string& filename, std::string& text) {
    std::string error;
    if (ReadJoinedLines(filename, text, error)) return true;
    logger->Log(error, 0, LL_ERROR);
    return false;
}

bool TTRV5Parser::ParseFileText(const std::string& filename, std::string_view text) {
    Parser.Parse(text, kAutoIncStart);
    if (Parser.LastParseStatus().ok) return true;
    LogParseFailure("File " + filename);
    return false;
}

void TTRV5Parser::GetStaticXMLFromFile(const std::string& filename) {
    try {
        std::string text;
        if (!ReadDocument(filename, text)) return;
        if (StaticData->IsFeatureCode("Gravimor")) logger->Log(LogExcerpt(text, kLoggedDocumentBytes), 0, LL_INFO);
        std::lock_guard lock(Critical);
        ParseStaticData(text, false);
        if (!Parser.LastParseStatus().ok) LogParseFailure("File " + filename);
    } catch (const std::exception& e) {
        logger->Log(e.what(), 0, LL_ERROR);
    }
}

void TTRV5Parser::GetBrennPlantPallets(const std::string& filename) {
    try {
        std::string text;
        if (!ReadDocument(filename, text)) return;
        std::lock_guard lock(Critical);
        if (!ParseFileText(filename, text)) return;
        std::optional<TXMLOwnedList<TXMLBrennPlantPallet>> pallets;
        if (!Parser.GetBrennPlantPallets(pallets)) return;
        TFacadeLock facade(*listHandler);
        for (auto& p : *pallets) listHandler->addBrennPlantPallet(std::move(p));
    } catch (const std::exception& e) {
        logger->Log(e.what(), 0, LL_ERROR);
    }
}

void TTRV5Parser::GetBrennExceptions(const std::string& filename) {
    try {
        std::string text;
        if (!ReadDocument(filename, text)) return;
        std::lock_guard lock(Critical);
        if (!ParseFileText(filename, text)) return;
        std::optional<TXMLOwnedList<TXMLBrennTypeException>> types;
        std::optional<TXMLOwnedList<TXMLBrennMaterialException>> materials;
        std::optional<TXMLOwnedList<TXMLBrennRouteException>> routes;
        if (!Parser.GetBrennExceptions(types, materials, routes)) return;
        TFacadeLock facade(*listHandler);
        if (types)
            for (auto& t : *types) listHandler->addBrennTypeException(std::move(t));
        if (materials)
            for (auto& m : *materials) listHandler->addBrennMaterialException(std::move(m));
        if (routes)
            for (auto& r : *routes) listHandler->addBrennRouteException(std::move(r));
    } catch (const std::exception& e) {
        logger->Log(e.what(), 0, LL_ERROR);
    }
}

}  // namespace trv
