// The server tests run with the pallet building engine installed, as the program does from its
// start; a test that removes it puts it back the same way.
#include "cle/vexlo.hpp"
#include "mpe/vexlo_mpe.hpp"

namespace {

const bool kPalletEngineInstalled = [] {
    trv::SetPalletEngineFactory(&trv::mpe::NewPalletEngine);
    return true;
}();

}  // namespace
