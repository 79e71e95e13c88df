/*
 * Holds the factories in function-local statics, built on first use, with one mutex so a reader
 * copying them never meets a half-done replacement.
 */
#include "server/server_parts.hpp"

#include <mutex>

namespace trv {

namespace {

std::mutex& PartsLock() {
    static std::mutex lock;
    return lock;
}

TServerParts& Parts() {
    static TServerParts parts;
    return parts;
}

}  // namespace

void SetServerParts(TServerParts parts) {
    std::lock_guard lock(PartsLock());
    Parts() = std::move(parts);
}

TServerParts GetServerParts() {
    std::lock_guard lock(PartsLock());
    return Parts();
}

}  // namespace trv
