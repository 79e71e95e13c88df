// Reads an IMAGES or ONEIMAGE answer: base64 text of a zip archive held in memory.
#pragma once

#include <zip.h>

#include <cstdint>
#include <map>
#include <string>

namespace trv::test {

// Turns a text answer into the files of an archive without touching the disk. BlockLine cuts off
// the block's end mark, DecodeBase64 makes bytes of what is left, and Unzip reads those into a
// map. Decoding stops at the first character outside the alphabet, be it "=" or a line break, and
// leftover bits short of a byte are dropped: "TWE=" gives 18 bits, so "Ma" and 2 bits unused.
inline std::string DecodeBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        const std::size_t v = alphabet.find(ch);
        if (v == std::string::npos) break;  // padding
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Entry name -> contents; empty when the bytes are no archive.
inline std::map<std::string, std::string> Unzip(const std::string& bytes) {
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller: libzip reads them in place, so they must outlive the
    // archive.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = src == nullptr ? nullptr : zip_open_from_source(src, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // Only a successful open takes over the source; after a failed one it is still ours to
        // free.
        if (src != nullptr) zip_source_free(src);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        entries[st.name] = data;
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

// The block's one line without its "." line.
inline std::string BlockLine(std::string block) {
    // "abc\r\n.\r\n" gives "abc"; a text without that ending comes back unchanged.
    if (block.size() >= 5 && block.compare(block.size() - 5, 5, "\r\n.\r\n") == 0)
        block.resize(block.size() - 5);
    return block;
}

}  // namespace trv::test
