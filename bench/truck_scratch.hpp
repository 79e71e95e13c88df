// The scratch server state a picture or report benchmark runs on: settings in a folder of its own
// with an image folder, a buffered logger in place of the real one, and the master data's truck
// "TRUCK" (1360 x 245 x 270). All is reset and removed again on destruction.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace trv::bench {

class TTruckScratch {
public:
    // name: part of the scratch folder's name; graphics: more lines of the [Graphics] section.
    TTruckScratch(const std::string& name, const std::string& graphics)
        : root(std::filesystem::temp_directory_path() / ("trv_bench_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root / "img");
        const std::string ini = (root / "trevalo.ini").string();
        std::ofstream(ini) << "[Data]\nOutputFolder=" << (root / "img").string() << "/\n[Graphics]\nImageFolder="
                           << (root / "img").string() << "/\n"
                           << graphics;
        previousLogger = SetBufferedLoggerForTest(logger);
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        ResetIOForTests();
        GetIO(ini);
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = "TRUCK";
        c->depth = 1360, c->width = 245, c->height = 270;
        GetListHandler()->addContainer(std::move(c));
    }
    ~TTruckScratch() {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        ResetIOForTests();
        SetBufferedLoggerForTest(previousLogger);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TTruckScratch(const TTruckScratch&) = delete;
    TTruckScratch& operator=(const TTruckScratch&) = delete;

    void DrainLog() {
        while (logger->Dequeue()) {
        }
    }
    // A file in the image folder.
    std::string File(const std::string& name) const { return (root / "img" / name).string(); }

    std::filesystem::path root;
    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IBufferedLogger> previousLogger;
};

}  // namespace trv::bench
