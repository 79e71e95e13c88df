// Where the job's frame runs against the frame a container is built in: the plan is judged in the
// job's frame, so a rule asked of a unit's corners asks the corners that are the job's.
#pragma once

namespace trv {

class TContainerInfo;

// Whether the job's frame runs against the frame a container is built in, along that frame's
// length (`length`) and width (`width`): the normalisation's mirrors and a zone's quarter turns and
// width mirror carry the job's back-left corner of a unit to another of its corners. Where either
// holds, the probes the plan is judged by are those inset from the job's corners.
struct tJobFrameMirror {
    bool length = false, width = false;
};
tJobFrameMirror JobFrameMirror(const TContainerInfo& container) noexcept;

}  // namespace trv
