// XML reader: a parse plus every section a caller asks for, on generated documents. Peak RSS is the
// process's high-water mark so far: run one benchmark per process (--benchmark_filter) to read it
// per document.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <optional>
#include <string>

#include "formats/xml_reader.hpp"

namespace {

using namespace trv;

// Builds a master data document whose values follow from the product index alone, so equal counts
// give equal text. Product 85, for example, gets id P100085, length 25.5, width 45 and height 10,
// because each size wraps at its own modulus.
std::string MasterDocument(int products) {
    std::string s = "<?xml version=\"1.0\"?>\n<masterdata>\n<parameters><parameter maxnumdecimals=\"2\"/></parameters>\n";
    s += "<settings><setting settingsid=\"S1\" maxruntime=\"30\" minsupportrequired=\"0.8\"/></settings>\n<containers>\n";
    // Five containers, C0 to C4, all refer to setting S1 written above; the single zone after them
    // refers to C0.
    for (int c = 0; c < 5; ++c)
        s += "<container containerid=\"C" + std::to_string(c) +
             "\" type=\"Truck\" settingsid=\"S1\" depth=\"1360\" width=\"245\" height=\"270\" maxweight=\"24000\"/>\n";
    s += "</containers>\n<zones><zone containerid=\"C0\" sequence=\"1\" depth=\"680\" width=\"245\" height=\"270\"/></zones>\n";
    s += "<products>\n";
    for (int p = 0; p < products; ++p) {
        const std::string id = std::to_string(100000 + p);
        // The short cycles make stack codes repeat every 7 products and categories every 13, while
        // id, description and pick location differ for each product.
        s += "<product productid=\"P" + id + "\" description=\"Carton " + id +
             "\" type=\"Box\" length=\"" + std::to_string(20 + p % 80) + ".5\" width=\"" + std::to_string(10 + p % 50) +
             "\" height=\"" + std::to_string(5 + p % 40) +
             "\" weight=\"12.25\" netweight=\"11\" cost=\"3.5\" turnable=\"true\" flatok=\"true\" sideupok=\"false\""
             " endupok=\"false\" maxstack=\"6\" color=\"#" + std::to_string(p % 256) +
             "#128#64\" stackcode=\"S" + std::to_string(p % 7) + "\" maxsupportedweight=\"500\" category=\"K" +
             std::to_string(p % 13) + "\" attribute1=\"A\" attribute4=\"ppp2\" picklocation=\"L" + id + "\"/>\n";
    }
    s += "</products>\n<configs>\n";
    // One config for every tenth product, starting with the first. The id uses the same 100000
    // offset as the product loop, so each config names a product that exists: 10,000 products give
    // 1,000 configs.
    for (int p = 0; p < products; p += 10)
        s += "<config productid=\"P" + std::to_string(100000 + p) +
             "\" configindex=\"1\" numunits=\"12\" length=\"120\" width=\"80\" height=\"100\" palletized=\"true\"/>\n";
    s += "</configs>\n<stackcodes><stackcode seq=\"1\" code=\"S0\"/></stackcodes>\n</masterdata>\n";
    return s;
}

// Builds a job document for one load, L1, to which every stage, container, line and block refers.
// As in the master document, the text depends only on the count passed in.
std::string JobDocument(int lines) {
    std::string s = "<?xml version=\"1.0\"?>\n<vexlo>\n<loads><load loadid=\"L1\" numstages=\"1\" date=\"2024-05-01\"/></loads>\n";
    s += "<stages><stage loadid=\"L1\" stage=\"1\"/></stages>\n<containerstoload>\n";
    for (int c = 0; c < 3; ++c)
        s += "<containertoload loadid=\"L1\" containerid=\"C" + std::to_string(c) + "\" containernum=\"10\"/>\n";
    s += "</containerstoload>\n<productstoload>\n";
    for (int l = 0; l < lines; ++l) {
        const std::string n = std::to_string(l);
        s += "<producttoload loadid=\"L1\" stage=\"1\" productid=\"P" + std::to_string(100000 + l % 5000) +
             "\" quantity=\"" + std::to_string(1 + l % 40) + "\" batch=\"" + std::to_string(1 + l % 9) +
             "\" ponumber=\"PO" + n + "\" descr=\"Line " + n + "\" CustomerNumber=\"K" + std::to_string(l % 300) +
             "\" Address=\"Street " + n + "\" City=\"Harwick\" ZipCode=\"1234\" cntnrmatchingcode=\"M1\"/>\n";
    }
    s += "</productstoload>\n<loadedcontainers><loadedcontainer loadid=\"L1\" seqno=\"1\" containerid=\"C0\"/>"
         "</loadedcontainers>\n<blocks>\n";
    // Integer division: 1,000 lines give 100 blocks, and fewer than 10 lines leave the section
    // empty. Block numbers start at 1.
    for (int b = 0; b < lines / 10; ++b)
        s += "<block loadid=\"L1\" containerseqno=\"1\" block=\"" + std::to_string(b + 1) +
             "\" productid=\"P100000\" quantity=\"4\" length=\"120\" width=\"80\" height=\"100\"/>\n";
    s += "</blocks>\n</vexlo>\n";
    return s;
}

// Call it after the timed loop, when the iteration count is final; throughput is that count times
// the size of one document.
void ReportMemory(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 yields megabytes, while the byte
    // count below needs two.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["doc_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One section read into a list of its own; the list's size.
template <class T>
size_t Take(TOXMLParser& parser, bool (TOXMLParser::*get)(std::optional<TXMLOwnedList<T>>&)) {
    // A fresh optional per call means nothing carries over from the section before, and the list
    // is freed on return, so its release is timed too. The getter's bool is ignored: a list left
    // unset counts as 0.
    std::optional<TXMLOwnedList<T>> list;
    (parser.*get)(list);
    return list ? list->size() : 0;
}

// Times parsing together with reading the sections. The document is built before the loop and
// stays out of the timing, and one parser is used for all iterations, so each Parse after the
// first also replaces the previous document.
void BM_MasterDataAllSections(benchmark::State& state) {
    const std::string doc = MasterDocument(static_cast<int>(state.range(0)));
    TOXMLParser parser;
    for (auto _ : state) {
        parser.Parse(doc, 2504);
        std::unique_ptr<TXMLParameters> parameters;
        parser.GetParameters(parameters);
        // T is deduced from each getter's list type. C++ does not fix the order in which the
        // operands of + are evaluated, so these reads must not depend on one another. Sections the
        // document lacks, such as axles, are asked for as well.
        size_t n = Take(parser, &TOXMLParser::GetSettings) + Take(parser, &TOXMLParser::GetContainers) +
                   Take(parser, &TOXMLParser::GetAxles) + Take(parser, &TOXMLParser::GetCDraws) +
                   Take(parser, &TOXMLParser::GetCeilingPoints) + Take(parser, &TOXMLParser::GetFloorPoints) +
                   Take(parser, &TOXMLParser::GetLostSpaces) + Take(parser, &TOXMLParser::GetZones) +
                   Take(parser, &TOXMLParser::GetProducts) + Take(parser, &TOXMLParser::GetProductModels) +
                   Take(parser, &TOXMLParser::GetConfigs) + Take(parser, &TOXMLParser::GetItems) +
                   Take(parser, &TOXMLParser::GetOrientations) + Take(parser, &TOXMLParser::GetPDraws) +
                   Take(parser, &TOXMLParser::GetCustomers) + Take(parser, &TOXMLParser::GetCombineCodes) +
                   Take(parser, &TOXMLParser::GetCombinations) + Take(parser, &TOXMLParser::GetStackCodes) +
                   Take(parser, &TOXMLParser::GetStackRules);
        // Makes the sum count as used, so the compiler cannot drop the work that leads to it.
        benchmark::DoNotOptimize(n);
    }
    ReportMemory(state, doc.size());
}
// The argument is the product count that reaches MasterDocument through range(0).
BENCHMARK(BM_MasterDataAllSections)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_JobSections(benchmark::State& state) {
    const std::string doc = JobDocument(static_cast<int>(state.range(0)));
    TOXMLParser parser;
    for (auto _ : state) {
        parser.Parse(doc, 2504);
        std::optional<TXMLOwnedList<TXMLPtL>> lines;
        // Called directly because its extra bool parameter does not fit the member pointer Take
        // accepts. This list therefore lives until the end of the iteration, while those read
        // through Take are gone as soon as they are counted.
        parser.GetProductsToLoad(lines, false);
        size_t n = Take(parser, &TOXMLParser::GetLoads) + Take(parser, &TOXMLParser::GetStages) +
                   Take(parser, &TOXMLParser::GetContainersToLoad) + (lines ? lines->size() : 0) +
                   Take(parser, &TOXMLParser::GetFixedBoxes) + Take(parser, &TOXMLParser::GetLoadedContainers) +
                   Take(parser, &TOXMLParser::GetBlocks);
        benchmark::DoNotOptimize(n);
    }
    ReportMemory(state, doc.size());
}
// Two sizes ten times apart, 100 and 1,000 blocks respectively, show how the time grows with the
// number of lines.
BENCHMARK(BM_JobSections)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
