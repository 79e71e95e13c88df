/*
 * Builds the archive in steps that Next picks by the state of FFd: while it is -1 the next file is
 * opened and its local header written, otherwise the open file is read, checksummed and deflated a
 * piece at a time. When no file is left, the central directory and the end record follow. Bytes go
 * out through Emit, whose running FOffset gives the positions that the directory records later.
 * One deflater serves the entries in turn and is reset for each.
 */
#include "server/zip_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "model/file_ops.hpp"

namespace trv {

namespace {

constexpr std::size_t kBuffer = 65536;
constexpr uint64_t kZipLimit = 0xFFFFFFFFull;  // sizes and offsets of an archive without zip64
constexpr std::size_t kMaxEntries = 65535;
constexpr uint16_t kVersion = 20;                  // deflate
// The high byte 3 tells readers to take the upper half of the external attributes, written in
// Finish, as a Unix file mode.
constexpr uint16_t kMadeBy = (3u << 8) | kVersion;  // on Unix
constexpr uint16_t kFlags = 0x0008 | 0x0800;        // sizes in a data descriptor; UTF-8 names
constexpr uint16_t kDeflated = 8;
// Sizes of the records without their names. BeginEntry predicts the archive's size from them, so
// they must match what the Put calls write: a local header is 4 + 5*2 + 3*4 + 2*2 = 30 bytes.
constexpr std::size_t kLocalHeader = 30;
constexpr std::size_t kDescriptor = 16;
constexpr std::size_t kCentralHeader = 46;
constexpr std::size_t kEndRecord = 22;

// Low byte first, as the format demands, whatever the host's byte order: through Put32, 0x04034b50
// becomes 50 4B 03 04.
void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

// The file's time in the archive's MS-DOS form (local time, two-second steps, from 1980).
void DosTime(time_t t, uint16_t& time, uint16_t& date) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // tm_year counts from 1900, so below 80 is before 1980, which the form cannot hold; midnight
    // of 1 January 1980 stands in.
    if (tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    // 13:45:30 gives 13<<11 | 45<<5 | 15 = 28079, and 5 March 2024 gives 44<<9 | 3<<5 | 5 = 22629.
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace

TZipStream::TZipStream(std::string folder, std::vector<std::string> names, std::function<void(const std::string&)> warn)
    : FFolder(std::move(folder)), FNames(std::move(names)), FWarn(std::move(warn)), FIn(kBuffer), FOut(kBuffer) {
    // Raw deflate: the archive's own headers stand where zlib's would.
    if (deflateInit2(&FZ, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Zip: the deflater cannot start");
    FZReady = true;
}

// A stream may be dropped in the middle of an entry, with its file still open.
TZipStream::~TZipStream() {
    if (FFd >= 0) ::close(FFd);
    if (FZReady) deflateEnd(&FZ);
}

// Counts the appended bytes, not the length of out, so the caller may empty out between calls
// without disturbing the offsets.
void TZipStream::Emit(std::string& out, std::string_view bytes) {
    out.append(bytes);
    FOffset += bytes.size();
}

// The limit counts what out already holds, and it is tested only between steps: a deflated piece
// of up to 64 KB, a header or the whole central directory can pass it.
bool TZipStream::Next(std::string& out, std::size_t max) {
    while (!FDone && out.size() < max) {
        if (FFd < 0) {
            if (!BeginEntry(out)) {
                Finish(out);
                FDone = true;
            }
            continue;
        }
        PumpEntry(out, max);
    }
    return !FDone;
}

bool TZipStream::BeginEntry(std::string& out) {
    while (FNext < FNames.size()) {
        // The index moves on before the file is tried, so a file left out is not tried again.
        const std::string& name = FNames[FNext++];
        const std::string path = FFolder + name;
        // O_NOFOLLOW makes a symbolic link fail here and be left out. The fstat below asks about
        // the opened descriptor, so the file checked is the file read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            continue;  // gone or no regular file: left out, as a file that cannot be read always was
        }
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // Everything this entry can add, central record and end record included, must stay within
        // the 32-bit sizes and offsets of the archive.
        const uint64_t needed = FOffset + kLocalHeader + name.size() + deflateBound(&FZ, static_cast<uLong>(size)) +
                                kDescriptor + FCentral + kCentralHeader + name.size() + kEndRecord;
        // Decided before any byte of the entry is written, so leaving it out leaves the archive
        // intact, and a smaller file later in the list may still fit.
        if (FEntries.size() >= kMaxEntries || size > kZipLimit || needed > kZipLimit) {
            ::close(fd);
            FWarn("Image file " + path + " left out: the archive would pass 4 GB or 65,535 entries");
            continue;
        }
        TEntry e;
        e.name = name;
        // Taken before the header is emitted, since the directory must point at the header's first
        // byte.
        e.offset = static_cast<uint32_t>(FOffset);
        DosTime(st.st_mtime, e.dosTime, e.dosDate);
        std::string header;
        Put32(header, 0x04034b50);
        Put16(header, kVersion);
        Put16(header, kFlags);
        Put16(header, kDeflated);
        Put16(header, e.dosTime);
        Put16(header, e.dosDate);
        Put32(header, 0);  // CRC and sizes follow the data
        Put32(header, 0);
        Put32(header, 0);
        Put16(header, static_cast<uint16_t>(name.size()));
        Put16(header, 0);
        header += name;
        Emit(out, header);
        e.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
        FCentral += kCentralHeader + name.size();
        FEntries.push_back(std::move(e));
        deflateReset(&FZ);
        // PumpEntry reads from the file only when this is 0, so input of an earlier entry must not
        // linger.
        FZ.avail_in = 0;
        FFd = fd;
        FRemaining = size;
        FFlushed = false;
        return true;
    }
    return false;
}

void TZipStream::PumpEntry(std::string& out, std::size_t max) {
    TEntry& e = FEntries.back();
    // A full out leaves the entry open; the next call resumes with the input and deflater state
    // kept in the members.
    while (out.size() < max && !FFlushed) {
        if (FZ.avail_in == 0 && FRemaining > 0) {
            // At most the size the file had when its entry began: a file that grows meanwhile
            // still gives a whole entry of what was there.
            const std::size_t want = FRemaining < FIn.size() ? static_cast<std::size_t>(FRemaining) : FIn.size();
            const ssize_t n = ::read(FFd, FIn.data(), want);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw std::runtime_error("Image file " + FFolder + e.name + " cannot be read: " + SystemErrorText(errno));
            if (n == 0) {
                FRemaining = 0;  // shorter than it was: the entry holds what there is
            } else {
                e.crc = static_cast<uint32_t>(crc32(e.crc, FIn.data(), static_cast<uInt>(n)));
                e.size += static_cast<uint32_t>(n);
                FRemaining -= static_cast<uint64_t>(n);
                FZ.next_in = FIn.data();
                FZ.avail_in = static_cast<uInt>(n);
            }
        }
        // Finishing starts only when all input is consumed, and is repeated until Z_STREAM_END. A
        // file of 100,000 bytes is read as 65,536 and 34,464, then finished in a further pass; an
        // empty file goes straight to finishing.
        const int flush = FZ.avail_in == 0 && FRemaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        FZ.next_out = FOut.data();
        FZ.avail_out = static_cast<uInt>(FOut.size());
        const int r = deflate(&FZ, flush);
        if (r == Z_STREAM_ERROR) throw std::runtime_error("Zip: deflate failed for " + e.name);
        const std::size_t produced = FOut.size() - FZ.avail_out;
        Emit(out, std::string_view(reinterpret_cast<const char*>(FOut.data()), produced));
        e.packed += static_cast<uint32_t>(produced);
        if (r == Z_STREAM_END) FFlushed = true;
    }
    if (FFlushed) EndEntry(out);
}

void TZipStream::EndEntry(std::string& out) {
    ::close(FFd);
    // Sends Next back to BeginEntry, and keeps the destructor from closing the descriptor twice.
    FFd = -1;
    const TEntry& e = FEntries.back();
    std::string d;
    Put32(d, 0x08074b50);
    Put32(d, e.crc);
    Put32(d, e.packed);
    Put32(d, e.size);
    Emit(out, d);
}

void TZipStream::Finish(std::string& out) {
    const uint64_t start = FOffset;
    std::string central;
    for (const TEntry& e : FEntries) {
        central.clear();
        Put32(central, 0x02014b50);
        Put16(central, kMadeBy);
        Put16(central, kVersion);
        Put16(central, kFlags);
        Put16(central, kDeflated);
        Put16(central, e.dosTime);
        Put16(central, e.dosDate);
        Put32(central, e.crc);
        Put32(central, e.packed);
        Put32(central, e.size);
        Put16(central, static_cast<uint16_t>(e.name.size()));
        Put16(central, 0);  // extra field
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0100644u << 16);  // a plain readable file
        Put32(central, e.offset);
        central += e.name;
        Emit(out, central);
    }
    std::string end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    // The count stands twice, for this disk and for the whole archive; kMaxEntries keeps it within
    // 16 bits. With no entries the archive is this 22-byte record alone.
    Put16(end, static_cast<uint16_t>(FEntries.size()));
    Put16(end, static_cast<uint16_t>(FEntries.size()));
    Put32(end, static_cast<uint32_t>(FOffset - start));
    Put32(end, static_cast<uint32_t>(start));
    Put16(end, 0);
    Emit(out, end);
}

}  // namespace trv
