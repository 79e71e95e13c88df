// The key lists both engines' input echo shares. Each writes its keys into an echo already begun
// and leaves it open, so that an engine adds its own keys after it and closes the echo itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/vexlo_echo.hpp"

namespace trv {

class IStaticData;
class tBoxInfo;
struct TCLEBox;
struct TXMLContainer;
struct TXMLFlexidims;
struct TXMLLostSpace;
struct TXMLPallet;
struct TXMLSettings;

// "maxoptimizationtime" .. "combinesamecodeonly".
void EchoSettingsHead(TEcho& e, const TXMLSettings& s);
// "pinwheelspreferred" .. "LCFullEnoughPercentage".
void EchoSettingsTail(TEcho& e, const TXMLSettings& s);
// "numavailable" .. "layers" (with the layer keys when loaded in layers), "volumecappercentage" ..
// "shippingcost" with the pallet codes joined by pmatchingSep, and the divider under the MORQUELL
// feature code.
void EchoContainerBody(TEcho& e, const TXMLContainer& c, const IStaticData* store, std::string_view pmatchingSep);
// "flexibledims" and, when flexible, the bounds.
void EchoFlexiDims(TEcho& e, const TXMLFlexidims& f);
// "gripperrobotloaded" and the store's gripper figures when it has them.
void EchoGripper(TEcho& e, const IStaticData* store);
// "palletmaxspreadgap" .. "palletmaxlayerheightdiffattop".
void EchoPalletRobot(TEcho& e, const TXMLPallet& p);
// "containerindex" and the lost space's corner and sizes.
void EchoLostSpace(TEcho& e, int32_t cix, const TXMLLostSpace& ls);
// "box" .. "masterid".
void EchoBoxHead(TEcho& e, const TCLEBox& box, int32_t boxix);
// "stackix" .. "pickquantity"; b is the box type the line went into.
void EchoBoxBody(TEcho& e, const TCLEBox& box, const tBoxInfo& b, const std::string& FeatureCode);

}  // namespace trv
