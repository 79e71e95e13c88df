/*
 * Keeps one replaceable factory for each of the two engines and creates engines through them. Both
 * factories sit in one shared object behind one lock, which the setters take to swap a factory and
 * creation takes to copy it. A missing or throwing factory yields a null pointer.
 */
#include "cle/vexlo.hpp"
#include "cle/vexlo_cle.hpp"

#include <exception>
#include <mutex>
#include <string>

#include "foundation/buffered_logger.hpp"

namespace trv {

namespace {

struct TFactories {
    std::mutex lock;
    TVexloFactory container;  // guarded by lock
    TVexloFactory pallet;     // guarded by lock
};

// The container loading engine is installed from the start; the pallet engine's library installs
// its own factory.
TFactories& Factories() {
    // Built on first use, so a library may install its factory during static initialisation.
    static TFactories factories{{}, cle::DefaultContainerEngineFactory(), {}};
    return factories;
}

std::shared_ptr<IVexlo> Make(TVexloFactory TFactories::*which, const char* what) {
    TVexloFactory factory;
    {
        // Only the copy is made under the lock. The factory runs outside it, since one that called
        // a setter would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(Factories().lock);
        factory = Factories().*which;
    }
    if (!factory) return nullptr;
    try {
        return factory();
    } catch (const std::exception& e) {
        GetBufferedLogger()->Log(std::string("Creating the ") + what + " failed: " + e.what(), 0, LL_ERROR);
    } catch (...) {
        GetBufferedLogger()->Log(std::string("Creating the ") + what + " failed", 0, LL_ERROR);
    }
    return nullptr;
}

}  // namespace

void SetContainerEngineFactory(TVexloFactory factory) {
    std::lock_guard lock(Factories().lock);
    Factories().container = std::move(factory);
}

void SetPalletEngineFactory(TVexloFactory factory) {
    std::lock_guard lock(Factories().lock);
    Factories().pallet = std::move(factory);
}

std::shared_ptr<IVexlo> CreateContainerEngine() { return Make(&TFactories::container, "container loading engine"); }

std::shared_ptr<IVexlo> CreatePalletEngine() { return Make(&TFactories::pallet, "pallet building engine"); }

}  // namespace trv
