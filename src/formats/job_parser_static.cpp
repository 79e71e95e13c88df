// The job parser's file operations: master-data files and the two Brenn side files.
#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

#include "formats/job_parser.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"

namespace trv {

// Each entry in ends pairs a position in the joined text with the bytes removed up to there, so
// adding the two leads back to the position before joining. For "AB\r\nCD\nEF" the text is
// "ABCDEF" with entries (2, 2) and (4, 3): the "E" at 4 was at 7. Both outputs are cleared before
// the file is opened, so a failure leaves no old content.
bool ReadJoinedLines(const std::string& filename, std::string& text, std::string& error, TJoinedLineEnds* ends) {
    text.clear();
    if (ends != nullptr) ends->ends.clear();
    // Binary mode keeps "\r\n" as two bytes on every platform; the counts of removed bytes depend
    // on it.
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        error = "Cannot open file " + filename + ": " + std::generic_category().message(errno);
        return false;
    }
    std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        error = "Cannot read file " + filename + ": " + std::generic_category().message(errno);
        return false;
    }
    // Has to come before the split, which looks for single "\n" bytes and would cut UTF-16
    // characters in half.
    Utf16TextToUtf8(whole);
    std::size_t removed = 0;
    std::string_view rest = whole;
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
        removed = 3;
        // The byte-order mark is recorded at position 0 with the flag false, whereas line ends
        // carry true; removed starts at 3, so later entries include it.
        if (ends != nullptr) ends->ends.push_back({0, removed, false});
    }
    // Joining only takes bytes away, so this one reservation is enough for the whole loop.
    text.reserve(rest.size());
    // Each "\n" ends a line, and a "\r" just before it goes with it; the last line needs none.
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // The last line, when no "\n" closes it, gets no entry, since no text follows that would
        // be shifted.
        if (nl == std::string_view::npos) {
            if (line.ends_with('\r')) line.remove_suffix(1);
            text += line;
            break;
        }
        const std::size_t cut = !line.empty() && line.back() == '\r' ? 2 : 1;
        if (cut == 2) line.remove_suffix(1);
        text += line;
        removed += cut;
        if (ends != nullptr) ends->ends.push_back({text.size(), removed, true});
        rest.remove_prefix(nl + 1);
    }
    return true;
}

bool TTRV5Parser::ReadDocument(const std::string& filename, std::string& text, TJoinedLineEnds& ends) {
    std::string error;
    if (ReadJoinedLines(filename, text, error, &ends)) return true;
    logger->Log(error, 0, LL_ERROR);
    return false;
}

// The caller holds the parser lock and keeps it while it reads sections, because on success the
// parsed document stays in the shared Parser for the getters that follow.
bool TTRV5Parser::ParseFileText(const std::string& filename, std::string_view text, const TJoinedLineEnds& ends) {
    Parser.Parse(text, kAutoIncStart);
    if (Parser.LastParseStatus().ok) return true;
    LogParseFailure("File " + filename, &ends);
    return false;
}

void TTRV5Parser::GetStaticXMLFromFile(const std::string& filename) {
    try {
        std::string text;
        TJoinedLineEnds ends;
        if (!ReadDocument(filename, text, ends)) return;
        if (StaticData->IsFeatureCode("Gravimor")) logger->Log(LogExcerpt(text, kLoggedDocumentBytes), 0, LL_INFO);
        // Taken only after the file has been read, so slow file access does not hold up workers
        // that are parsing. It also covers the status check, which another thread's parse could
        // otherwise overwrite.
        std::lock_guard lock(Critical);
        ParseStaticData(text, false);
        if (!Parser.LastParseStatus().ok) LogParseFailure("File " + filename, &ends);
    } catch (const std::exception& e) {
        // Both locks are released by unwinding before this point; records stored before the
        // exception stay stored.
        logger->Log(e.what(), 0, LL_ERROR);
    }
}

void TTRV5Parser::GetBrennPlantPallets(const std::string& filename) {
    try {
        std::string text;
        TJoinedLineEnds ends;
        if (!ReadDocument(filename, text, ends)) return;
        std::lock_guard lock(Critical);
        if (!ParseFileText(filename, text, ends)) return;
        std::optional<TXMLOwnedList<TXMLBrennPlantPallet>> pallets;
        if (!Parser.GetBrennPlantPallets(pallets)) return;
        // Taken inside the parser lock, in keeping with the lock order; the reverse could deadlock
        // with a thread parsing a document.
        TFacadeLock facade(*listHandler);
        for (auto& p : *pallets) listHandler->addBrennPlantPallet(std::move(p));
    } catch (const std::exception& e) {
        logger->Log(e.what(), 0, LL_ERROR);
    }
}

void TTRV5Parser::GetBrennExceptions(const std::string& filename) {
    try {
        std::string text;
        TJoinedLineEnds ends;
        if (!ReadDocument(filename, text, ends)) return;
        std::lock_guard lock(Critical);
        if (!ParseFileText(filename, text, ends)) return;
        std::optional<TXMLOwnedList<TXMLBrennTypeException>> types;
        std::optional<TXMLOwnedList<TXMLBrennMaterialException>> materials;
        std::optional<TXMLOwnedList<TXMLBrennRouteException>> routes;
        if (!Parser.GetBrennExceptions(types, materials, routes)) return;
        // One hold for all three tables, so whoever reads under the facade lock sees them added
        // together. Each list is tested by itself, as the file may lack some of them.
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
