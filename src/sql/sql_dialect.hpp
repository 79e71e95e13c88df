// Every statement text the job source runs, in its two dialects: T-SQL for SQL Server (through
// FreeTDS) and PostgreSQL. Parameters are "?" markers, bound in the order the comment of each
// statement gives; no outside text is ever part of a statement.
#pragma once

#include <cstdint>
#include <string_view>

#include "sql/odbc.hpp"

namespace trv {

enum class TSqlStatement : uint8_t {
    ssControlScan,         // submitted loads
    ssClaimLoad,           // ? job id, ? load id; changes a row only when it was not locked
    ssCompleteLoad,        // ? load id
    ssReleaseLoad,         // ? load id, ? job id; back to submitted, only while this job holds the claim
    ssFailLoad,            // ? load id, ? job id; taken off the submitted loads, only while this job holds the claim
    ssSelectClaimedBy,     // ? JobId pattern; columns LoadId, JobId of the locked rows not complete
    ssTableExists,         // ? table name
    ssDatabaseNow,         // column "dbnow": the database's current local time
    ssSelectSettings,
    ssSelectContainers,
    ssSelectZones,
    ssCountProducts,       // column "cnt"
    ssCountProductsSince,  // ? time; column "cnt"
    ssSelectProducts,
    ssSelectProductsSince, // ? time
    ssSelectOrientations,
    ssSelectConfigs,
    ssSelectLoad,          // ? load id
    ssSelectContainersToLoad,  // ? load id
    ssSelectProductsToLoad,    // ? load id
    ssSelectFixedBoxes,        // ? load id
    ssDeleteLoadedContainers,  // ? load id
    ssDeleteBlocks,            // ? load id
    ssDeleteUnloaded,          // ? load id
    ssUpdateLoadNotes,         // ? notes, ? load id
    ssInsertLoadedContainer,   // the columns of LoadedContainerColumns, in order
    ssInsertBlock,             // the columns of BlockColumns, in order
    ssContainerExists,         // ? container id
    ssInsertContainer,         // the columns of ContainerColumns, in order
    ssProductExists,           // ? product id
    ssInsertProduct,           // the columns of ProductColumns, in order
    ssInsertContainerToLoad,   // LoadId, ContainerId, AutoId, ContainerNum, Stage, Sequence
    ssInsertProductToLoad,     // LoadId, ProductId, Stage, Batch, GroupIndex, AutoId, Quantity, MaxStack,
                               // OverrideWeight, OverrideHeight
    ssCount
};

std::string_view SqlText(TSqlDialect dialect, TSqlStatement statement);

}  // namespace trv
