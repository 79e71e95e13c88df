// One job's master data: the records a job brings with it (containers and their parts, settings,
// products and their parts, stack and combine codes, the stack matrix, combinations, parameters)
// held apart from the shared store, and seen together with the store's through one facade.
//
// A job plans with its own definitions and with the master data (files, UPDATE, the database),
// never with another job's: its records stay in its facade and go with it, and a job running
// beside it never sees them. What the job's view holds is what a store holding the master data
// and this job's records alone would hold:
// - a record under an id the job gives (container, settings set, product) stands for that id;
// - a product's orientations, configurations and drawing elements merge with the stored ones by
//   key, as a store adds them;
// - a container the job defines keeps none of the parts stored for its id, and a part the job
//   gives for a stored container (its axles, zones, lost spaces, ceiling or floor points, drawing
//   boxes) replaces that part as a whole;
// - a stack code the job gives answers its sequence number before any stored code of that number.
//
// Nothing is copied up front: the first record of a product, a container or a code list the job
// touches takes over the stored references of that product, container or list (the records are
// shared, not copied), so a job that only names master data reads the store directly. Reads take
// no lock of the store's order; adds and the facade lock take the shared facade's lock first and
// the job's own after it (store mutex, then facade lock, as everywhere).
#pragma once

#include <memory>

#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace trv {

// A facade for one job over the shared facade and its store.
std::shared_ptr<IListHandler> CreateJobListHandler(std::shared_ptr<IListHandler> shared,
                                                   std::shared_ptr<IStaticData> store);

}  // namespace trv
