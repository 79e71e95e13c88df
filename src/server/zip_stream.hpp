// A zip archive of files made while it is sent: each file is read and deflated a piece at a time,
// so an answer holds a few buffers whatever the files weigh. Entries carry their sizes and CRC in
// a data descriptor behind their data (the form streaming writers use), and the central directory
// closes the archive. The IMAGES and ONEIMAGE answers send it as Base64.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

class TZipStream {
public:
    // names: files of folder (which ends with "/"), in archive order; each entry is named as its file.
    // warn receives a line for each file left out.
    TZipStream(std::string folder, std::vector<std::string> names, std::function<void(const std::string&)> warn);
    ~TZipStream();
    TZipStream(const TZipStream&) = delete;
    TZipStream& operator=(const TZipStream&) = delete;

    // Appends the next bytes of the archive (at most about max); false once the archive is complete
    // (out then holds its last bytes, possibly none). A file that cannot be opened is left out; one
    // that fails while it is being read raises, since its entry has begun.
    bool Next(std::string& out, std::size_t max);

private:
    struct TEntry {
        std::string name;
        uint32_t crc = 0;
        uint32_t packed = 0;
        uint32_t size = 0;
        uint32_t offset = 0;  // of its local header
        uint16_t dosTime = 0;
        uint16_t dosDate = 0;
    };
    // Opens the next file that can be; false when none is left.
    bool BeginEntry(std::string& out);
    // Deflates what the file gives until out holds max bytes or the file is done.
    void PumpEntry(std::string& out, std::size_t max);
    void EndEntry(std::string& out);
    void Finish(std::string& out);
    void Emit(std::string& out, std::string_view bytes);

    const std::string FFolder;
    const std::vector<std::string> FNames;
    const std::function<void(const std::string&)> FWarn;
    std::size_t FNext = 0;  // index into FNames of the next file to open
    std::vector<TEntry> FEntries;
    int FFd = -1;              // the file of the entry being written; -1 between entries
    uint64_t FRemaining = 0;   // bytes of it still to read (its size when it was opened)
    bool FFlushed = false;     // the deflater has given all of the entry's data
    uint64_t FOffset = 0;      // bytes of the archive so far
    uint64_t FCentral = 0;     // bytes of the central directory of the entries so far
    bool FDone = false;
    z_stream FZ{};
    bool FZReady = false;
    std::vector<unsigned char> FIn;   // a piece of the file
    std::vector<unsigned char> FOut;  // its deflated bytes
};

}  // namespace trv
