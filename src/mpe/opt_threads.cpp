/*
 * Creates an optimizer thread whose hooks forward to the shared fill and meeting-point objects, so
 * the search itself needs no knowledge of either type.
 */
#include "mpe/opt_threads.hpp"

namespace trv::mpe {

std::unique_ptr<TOpt> MakeOptThread(TJob* job, TThreadIx threadIx, TThreadFunc& fill, TOptCheckThreadFunc& check,
                                    const std::string& logDir, int32_t loggingLevel) {
    // The hooks hold copies of these pointers, so they stay usable after this function and its
    // parameters are gone.
    TThreadFunc* f = &fill;
    TOptCheckThreadFunc* c = &check;
    return std::make_unique<TOpt>(
        job, threadIx, [c](TThreadIx notThis, TThreadIx specific) { c->SetFlagInOtherThreads(notThis, specific); },
        [c](TThreadIx t, TFinalLoad& lc) { return c->CheckThreads(t, lc); },
        [f](double height, double correction) { return f->GetAndSetContainerHeight(height, correction); },
        [f](double& volume, double& height, bool& allIn) { f->GetFillVolume(volume, height, allIn); },
        [f](double volume, double height, bool allIn) { f->SetFillVolume(volume, height, allIn); }, logDir,
        loggingLevel);
}

}  // namespace trv::mpe
