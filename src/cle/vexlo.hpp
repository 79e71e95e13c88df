// The engine factories: the driver creates either engine through them, so that it depends on
// neither engine's library.
#pragma once

#include <functional>
#include <memory>

#include "engine/vexlo.hpp"

namespace trv {

// The engines come through factories that their libraries install at start-up, so that this
// library depends on neither engine. A factory may be replaced or removed (empty) at any time.
using TVexloFactory = std::function<std::shared_ptr<IVexlo>()>;
void SetContainerEngineFactory(TVexloFactory factory);
void SetPalletEngineFactory(TVexloFactory factory);
// A new engine; nullptr when no factory is installed or the factory failed (logged).
std::shared_ptr<IVexlo> CreateContainerEngine();
std::shared_ptr<IVexlo> CreatePalletEngine();

}  // namespace trv
