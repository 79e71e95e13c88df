// What each engine search thread does to its own model between the engine interface filling it and
// the start of its search, and a readable text of the prepared model for tests and debugging.
#pragma once

#include <string>

namespace trv {

class TCData;
class TContainerInfo;
class tBData;
class tBoxInfo;
class tConfigInfo;
class TStopPoll;

// Prepares the container set, preprocesses the boxes, adapts the containers to them and, unless the
// run loads rolls, gives containers without zones their automatic zones. Does nothing unless both
// the container set and the box list have entries. stop (may be null) is polled inside the box
// preprocessing; false when it cut that short: the model is half made, no search may use it.
bool PrepareThreadModel(TCData& containers, tBData& bdata, TStopPoll* stop = nullptr);

// One line per item, nested items indented by two blanks; numbers in general format. The parts are
// there to compare one item at a time.
std::string DumpConfig(const tBoxInfo& box, const tConfigInfo& config);
std::string DumpBox(const tBoxInfo& box);
std::string DumpContainer(const TContainerInfo& container);
std::string DumpRun(const tBData& bdata);
std::string DumpPreparedModel(const TCData& containers, const tBData& bdata);

}  // namespace trv
