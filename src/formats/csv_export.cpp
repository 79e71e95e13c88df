/*
 * Writes the result of a load to a CSV file in one of two ways and hands out the one exporter the
 * process shares. The custom export runs numbered search-and-replace rules over the result XML and
 * cuts what comes out into lines; the other sums loaded quantities per container and product. Both
 * take their target from filename, log the start, build the complete text before opening a file,
 * and turn an exception while building or writing into an error log entry and a false result.
 */
#include "formats/csv_export.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/pcre_regex.hpp"
#include "foundation/text.hpp"

namespace fs = std::filesystem;

namespace trv {

// ---- The process's exporter -----------------------------------------------------------------

namespace {

// The function-local statics, here and in the next function, are built on first use, so neither
// depends on the initialization order between source files.
std::mutex& ExporterLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IExportCSV>& ExporterInstance() {
    static std::shared_ptr<IExportCSV> instance;
    return instance;
}

}  // namespace

std::shared_ptr<IExportCSV> GetCSVExporter() {
    std::lock_guard guard(ExporterLock());
    std::shared_ptr<IExportCSV>& instance = ExporterInstance();
    if (!instance) instance = std::make_shared<TExportCSV>();
    return instance;
}

// Callers that still hold the old pointer keep using the old exporter; the next GetCSVExporter
// call makes a new one.
void ResetCSVExporterForTests() {
    std::lock_guard guard(ExporterLock());
    ExporterInstance().reset();
}

// ---- Exporter -------------------------------------------------------------------------------

TExportCSV::TExportCSV() : TExportCSV(GetIO(), GetListHandler(), GetBufferedLogger()) {}

TExportCSV::TExportCSV(std::shared_ptr<IIO> io, std::shared_ptr<IListHandler> listHandler,
                       std::shared_ptr<IBufferedLogger> logger)
    : IO(std::move(io)), ListHandler(std::move(listHandler)), Logger(std::move(logger)) {}

// Returns a position in productsToLoadList, or -1 when there is no data or no match. An auto_ of 0
// takes the first line of the product; any other value must equal the line's autoid as well.
int32_t TExportCSV::FindPackageToLoad(std::string_view id, int32_t auto_) {
    if (VolatileData == nullptr) return -1;
    const auto& lines = VolatileData->productsToLoadList;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i]->productid == id && (auto_ == 0 || lines[i]->autoid == auto_)) return static_cast<int32_t>(i);
    return -1;
}

void TExportCSV::putSolution(const TXMLLoad& solution_) { solution = solution_; }

void TExportCSV::LogStart(const TVolatileData& vd) const {
    if (!vd.loadedContainersList.empty())
        Logger->Log("Exporting load to: " + filename);
    else
        Logger->Log("No solution created for case: " + filename, 0, LL_WARNING);
}

namespace {

// The value of the first "name=value" line whose name is name (without regard to case).
std::string_view ValueOf(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        // The cut is at the first equals sign, so a pattern may itself hold one: Search1=a=b gives
        // a=b. The returned view points into lines, which has to outlive it.
        if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name))
            return std::string_view(line).substr(eq + 1);
    }
    return {};
}

std::string ErrnoText() { return std::strerror(errno); }

// Writes text to path, appending or replacing; throws with the system's reason.
void WriteFile(const fs::path& path, const std::string& text, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) throw std::runtime_error("cannot open " + path.string() + ": " + ErrnoText());
    out << text;
    // Flushing first makes errors in writing the buffered data show up in the test that follows.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + ErrnoText());
    out.close();
    if (out.fail()) throw std::runtime_error("cannot close " + path.string() + ": " + ErrnoText());
}

}  // namespace

// Splits at each "!" outside quotes. A piece that starts with a quote runs to its closing quote,
// and a doubled quote inside stands for one: a!"b!c"!d gives a, b!c and d. A quote further inside
// an unquoted piece is an ordinary character, an unclosed quoted piece runs to the end of the
// text, and empty text gives no pieces.
std::vector<std::string> SplitCustomPieces(std::string_view text) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n) {
        if (text[pos] == '"') {
            std::string piece;
            ++pos;
            while (pos < n) {
                if (text[pos] == '"') {
                    if (pos + 1 < n && text[pos + 1] == '"') {
                        piece += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                piece += text[pos++];
            }
            pieces.push_back(std::move(piece));
            if (pos < n && text[pos] == '!') {
                ++pos;
                if (pos == n) pieces.emplace_back();
            }
            continue;
        }
        const size_t bang = text.find('!', pos);
        if (bang == std::string_view::npos) {
            pieces.emplace_back(text.substr(pos));
            break;
        }
        pieces.emplace_back(text.substr(pos, bang - pos));
        pos = bang + 1;
        // A "!" at the very end yields an empty last piece, so a! gives a and an empty one.
        // CustomLines drops the last piece and would otherwise lose a.
        if (pos == n) pieces.emplace_back();
    }
    return pieces;
}

std::string TExportCSV::CustomLines(const std::string& xmlString) const {
    const std::vector<std::string>& lines = IO->GetProperties().customSearchTokens();
    std::string out;
    // A rule takes two lines, Search and Token, so n rules numbered 1 to n are all reached below
    // lines.size(). A number with either half missing or empty is skipped and does not end the
    // search.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view pattern = ValueOf(lines, "Search" + std::to_string(i));
        const std::string_view replacement = ValueOf(lines, "Token" + std::to_string(i));
        if (pattern.empty() || replacement.empty()) continue;
        // Every rule works on the result document itself, not on the rule before.
        const TPcreRegex regex(pattern, TPcreRegex::TOptions{true, true, 0});
        std::string text, error;
        if (!regex.SubstituteAll(xmlString, replacement, text, error))
            throw std::runtime_error("rule " + std::to_string(i) + ": " + error);
        const std::vector<std::string> pieces = SplitCustomPieces(text);
        // The text after the last "!" is never a line of its own.
        for (size_t p = 0; p + 1 < pieces.size(); ++p)
            if (!pieces[p].empty()) out += pieces[p] + "\n";
    }
    return out;
}

bool TExportCSV::ExportCaseAsCustomCSV(TVolatileData& vd, const std::string& xmlString) {
    LogStart(vd);
    const bool append = IO->GetProperties().appendCustomOutputFile();
    const fs::path target(filename);
    fs::path work = target;
    // The work file sits in the target's folder with the extension replaced, so out.csv is first
    // written as out.tmptmp and the later rename stays within one directory.
    work.replace_extension(".tmptmp");
    try {
        const std::string text = CustomLines(xmlString);
        if (append) {
            WriteFile(target, text, true);
        } else {
            std::error_code ec;
            fs::remove(work, ec);
            WriteFile(work, text, false);
            // rename replaces the target in one step, so readers see the old or the new file.
            fs::rename(work, target);
        }
        return true;
    } catch (const std::exception& e) {
        if (!append) {
            std::error_code ec;
            fs::remove(work, ec);
        }
        Logger->Log("Error during CSV export to " + filename + ": " + e.what(), 0, LL_ERROR);
        return false;
    }
}

std::string TExportCSV::FrexoLines(TVolatileData& vd) const {
    const std::string loadid = vd.Solution ? vd.Solution->loadid : std::string();
    if (vd.loadedContainersList.empty()) return loadid + " - No Load\n";
    // Summed quantities per container and product, in order of first appearance so that the
    // output repeats run after run. A container is known by its stage and number: each stage
    // numbers its containers from 1.
    struct TSum {
        int32_t stage;
        int32_t containerseqno;
        std::string productid;
        double quantity;
    };
    std::vector<TSum> sums;
    std::unordered_map<std::string, size_t> sumIndex;
    for (const auto& b : vd.loadedPackagesList) {
        // The two numbers come first and contain no "+", so a "+" in a product id cannot make two
        // different entries share a key.
        const std::string key = std::to_string(b->stage) + "+" + std::to_string(b->containerseqno) + "+" + b->productid;
        // sums.size() is the position the new entry is about to get, so the push must follow
        // before anything else is added. Quantities 2 and 3 of one product in one container end as
        // a single row of 5.
        const auto [it, added] = sumIndex.try_emplace(key, sums.size());
        if (added)
            sums.push_back(TSum{b->stage, b->containerseqno, b->productid, b->quantity});
        else
            sums[it->second].quantity += b->quantity;
    }
    std::string out;
    for (const auto& lcPtr : vd.loadedContainersList) {
        const TXMLLoadedContainer& lc = *lcPtr;
        // Rows follow the container list, then the first appearance of each product; a container
        // without packages gives no row.
        for (const TSum& s : sums) {
            if (s.stage != lc.stage || s.containerseqno != lc.seqno) continue;
            TRecordRef<TXMLProduct> product;
            // One product that cannot be found gives up the whole export, not just its row.
            if (!vd.lh->extractPackage(s.productid, product) || !product)
                throw std::runtime_error("unknown product " + s.productid);
            out += loadid + ", " + std::to_string(lc.seqno) + ", " + lc.containerid + ", " + s.productid + ", " +
                   std::to_string(RoundHalfEven(s.quantity)) + ", " + FormatFixed(product->length, 2) + "," +
                   FormatFixed(product->width, 2) + "," + FormatFixed(product->height, 2) + "," +
                   FormatFixed(product->weight, 2) + "," + FormatFixed(lc.maxlength, 2) + "," +
                   FormatFixed(lc.maxwidth, 2) + "," + FormatFixed(lc.maxheight, 2) + "\n";
        }
    }
    return out;
}

bool TExportCSV::ExportCaseAsCSVFREXO(TVolatileData& vd) {
    LogStart(vd);
    try {
        // The lines are made before the file is touched, so a failure writes nothing.
        std::string text = FrexoLines(vd);
        std::error_code ec;
        const bool exists = fs::exists(fs::path(filename), ec);
        // A new file gets the header first; an existing one is appended to below its present rows.
        if (!exists) text = std::string(kFrexoHeader) + "\n" + text;
        WriteFile(fs::path(filename), text, exists);
        return true;
    } catch (const std::exception& e) {
        Logger->Log("Error during CSV export to " + filename + ": " + e.what(), 0, LL_ERROR);
        return false;
    }
}

}  // namespace trv
