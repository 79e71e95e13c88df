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
    ssClaimLoad,           // ? JobId, ? load id; changes a row only when it was not locked
    ssCompleteLoad,        // ? load id, ? JobId pattern; only while the claim is the server's
    ssReleaseLoad,         // ? load id, ? JobId; back to submitted, only while the row holds exactly that claim
    ssReleaseOwnLoad,      // ? load id, ? JobId pattern; back to submitted, only while the claim is the server's
    ssFailLoad,            // ? load id, ? JobId pattern; taken off the submitted loads, only while the claim is the server's
    ssSelectClaims,        // columns LoadId, JobId of the locked rows not complete
    ssRefreshClaim,        // ? JobId, ? load id, ? JobId pattern; the claim's time stamp renewed
    ssHoldsClaim,          // ? load id, ? JobId pattern; changes the row (locking it) only while the claim is the server's
    ssTableExists,         // ? table name
    ssDatabaseNow,         // column "dbnow": the database's current local time
    ssDatabaseUtcNow,      // column "dbnow": the database's current time in UTC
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
    ssUpdateLoadNotes,         // ? notes, ? load id (every stage's row)
    ssInsertUnloaded,          // LoadId, productid, quantity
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
