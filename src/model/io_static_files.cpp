// The static master-data files: change test, reading and rewriting under the static-data lock.
#include <filesystem>
#include <system_error>

#include "foundation/buffered_logger.hpp"
#include "foundation/payload.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"

namespace trv {

// The date test is strict, so a file dated exactly datetime counts as unchanged. Existence is
// tested first through the error_code overload, which answers false instead of throwing. A newer
// file that is not yet ready also gives false, so a caller that keeps its old datetime can find it
// on a later check.
bool TIO::StaticDataFileHasChanged(const std::string& name, TDateTime datetime) {
    std::error_code ec;
    return std::filesystem::exists(name, ec) && FileDateUtc(name) > datetime && isFileReady(name);
}

bool TIO::getStaticDataAsString(const std::string& name, std::string& staticData) {
    return readStaticData(name, staticData) == srRead;
}

// The text is cleared before the first early return, so a missing file or a busy lock leaves it
// empty, not holding the last content.
TStaticRead TIO::readStaticData(const std::string& name, std::string& staticData) {
    staticData.clear();
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) return srFailed;
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    // A reader never waits: the caller tries again on its next round.
    if (!Critical.try_lock()) {
        log->Log("Cannot enter critical section for data refresh from " + name, 0, LL_WARNING);
        return srBusy;
    }
    log->Log("Locked static data file (1) " + name, 0, LL_INFO);
    log->Log("Reading static data file (1) " + name, 0, LL_INFO);
    bool opened = false;
    const int code = ReadWholeFile(name, staticData, opened);
    Utf16TextToUtf8(staticData);  // a file saved as UTF-16 is read as the loaders read it
    log->Log("Reset applied to static data file (1) " + name + "(" + std::to_string(opened ? 0 : code) + ")", 0,
             LL_INFO);
    log->Log("Close static data file (1) " + name, 0, LL_INFO);
    log->Log("Have read static data file (1) " + name + "(" + std::to_string(code) + ")", 0, LL_INFO);
    // Pairs with the try_lock above; Lock(1) is not used because it would wait.
    Unlock(1);
    log->Log("Unlocked static data file (1) " + name, 0, LL_INFO);
    return opened && code == 0 ? srRead : srFailed;
}

void TIO::putStaticData(const std::string& name, const std::string& newStatic) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    log->Log("Save cache to static file..." + name, 0, LL_INFO);
    // Unlike the reader, a writer waits here until the lock is free.
    Lock(2);
    std::string error;
    const bool saved = ReplaceFileContents(name, newStatic, error);
    Unlock(2);
    log->Log("... saved cache to static file " + name, 0, LL_INFO);
    // Returning here keeps a failed save from replacing the earlier .bak2 copy.
    if (!saved) {
        log->Log("Error saving cache to static file " + name + ": " + error, 0, LL_ERROR);
        return;
    }
    const std::string backup = ChangeFileExt(name, ".bak2");
    log->Log("Backup cache to static file... " + backup, 0, LL_INFO);
    // A backup that cannot be written does not undo the save, so its error is dropped.
    std::error_code ignored;
    std::filesystem::copy_file(name, backup, std::filesystem::copy_options::overwrite_existing, ignored);
}

// The number only labels the log lines. One line comes before the wait and one after, so the gap
// between them shows how long the lock was held elsewhere.
void TIO::Lock(int32_t i) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    log->Log("IO lock from " + std::to_string(i), 0, LL_INFO);
    Critical.lock();
    log->Log("IO locked from " + std::to_string(i), 0, LL_INFO);
}

void TIO::Unlock(int32_t i) {
    Critical.unlock();
    GetBufferedLogger()->Log("IO unlock from " + std::to_string(i), 0, LL_INFO);
}

}  // namespace trv
