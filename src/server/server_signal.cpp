/*
 * Counts an event, then passes through the waiters' lock so none sleeps past it.
 */
#include "server/server_signal.hpp"

namespace trv {

void TServerSignal::Notify(TEvent e) {
    FCounts[e].fetch_add(1);
    { std::lock_guard lock(FLock); }
    FChanged.notify_all();
}

TServerSignal& ServerSignal() {
    static TServerSignal signal;
    return signal;
}

}  // namespace trv
