// Planners and loads for the gripper planning tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "block_fixture.hpp"
#include "blocks/gripper_functions.hpp"
#include "model/gripper_fixture.hpp"

namespace trv::gripperfix {

// A gripper whose side file sets only the directions: every other key at the reader's default.
inline TXMLGripper SideFileGripper(bool forward) {
    TXMLGripper g = testgripper::SideFileGripper();
    g.frontLoadDirection = forward ? 1 : 255;
    g.conveyorDirection = forward ? 1 : 255;
    return g;
}

// A planner over a pallet of fullLength x fullWidth with that gripper.
inline void Prepare(tGripperFunctions& p, bool forward, double fullLength = 1200, double fullWidth = 800) {
    p.gripper = SideFileGripper(forward);
    p.fullLength = fullLength;
    p.fullWidth = fullWidth;
    p.fullHeight = 1500;
}

// Appends a named block of one unit.
inline TBlockData& AddNamed(tGripperFunctions& p, const char* id, double back, double left, double bottom,
                            double l, double w, double h) {
    TBlockData& b = blockfix::AddBlock(p, back, left, bottom, l, w, h);
    b.id = id;
    return b;
}

// The block with that id; the planner sorts its list, so tests find blocks by name.
inline const TBlockData& Named(const tGripperFunctions& p, const std::string& id) {
    for (const auto& b : p.blockList)
        if (b->id == id) return *b;
    throw std::out_of_range("no block " + id);
}

// Appends a pickup with one drop of those blocks, in that order, as the formation leaves it.
inline TPickupInfo& AddPickup(tGripperFunctions& p, int32_t orient, int32_t approach,
                              std::initializer_list<TBlockData*> blocks) {
    auto pu = std::make_unique<TPickupInfo>(&p.gripper);
    auto d = std::make_unique<TDropInfo>(&p.gripper);
    d->orient = orient;
    d->approach = approach;
    d->blocks.assign(blocks);
    pu->drops.push_back(std::move(d));
    p.pickupList.push_back(std::move(pu));
    return *p.pickupList.back();
}

// Aborts the test program when the scope is not left within the limit: a planning call that
// never returns fails its test instead of hanging the suite.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(60))
        : FThread([this, limit] {
              std::unique_lock lock(FLock);
              if (!FDone.wait_for(lock, limit, [this] { return FFinished; })) {
                  std::fprintf(stderr, "planning did not finish within the time-out\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(FLock);
            FFinished = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;  // last: starts once the state above exists
};

}  // namespace trv::gripperfix
