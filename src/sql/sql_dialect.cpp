/*
 * Supplies the SQL text for a pair of dialect and statement identifier. A lookup first tries the
 * few PostgreSQL wordings, then falls back to one shared table indexed by the enumerator's value,
 * so table order and enum order must agree. Column lists and their markers are joined into the
 * insert statements at compile time, and values reach a statement only through its markers.
 * Nothing here changes at run time, so lookups from several threads need no lock.
 */
#include "sql/sql_dialect.hpp"

#include <array>

namespace trv {

namespace {

// A macro rather than a constant, because only string literals standing side by side are joined by
// the compiler; a named string_view could not be placed inside the INSERT text.
#define TRV_LC_COLUMNS                                                                                            \
    "LoadId, seqno, containerid, volumeutilization, weightutilization, loadedvolume, loadedweight, loadedvalue, " \
    "numproducts, numblocks, numfixed, lengthgravitycentreperc, widthgravitycentreperc, heightgravitycentreperc, " \
    "maxlength, maxwidth, maxheight, axle1weightperc, axle2weightperc, frequency, totalcontainerweight, locked"
// 22 markers for the 22 columns above. A column added to or taken from the list needs the same
// change here, or the database rejects the insert for unequal counts.
#define TRV_LC_MARKERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// Values are bound by position, so the order here is part of the contract with the binding code.
// Swapping two numeric neighbours such as depthcoord and widthcoord would still run, but store
// each value under the other's name.
#define TRV_BLOCK_COLUMNS                                                                                         \
    "autoid, block, productid, loadid, approachdepthcoord, approachwidthcoord, approachheightcoord, configindex, " \
    "containerseqnr, orientationindex, rotation, depthcoord, widthcoord, heightcoord, length, width, height, "    \
    "weight, numdeep, numwide, numhigh, quantity, lengthspread, widthspread"
// 24 markers, one for each block column.
#define TRV_BLOCK_MARKERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// The mixed-case names stay unquoted so that one text serves both dialects: PostgreSQL folds
// ContainerId to containerid, while a quoted name would have to match the stored case exactly.
#define TRV_CONTAINER_COLUMNS                                                                            \
    "ContainerId, Depth, Width, Height, MaxWeight, SettingsId, Type, TareWeight, LoadInLayers, SpreadBlocks, " \
    "MixedLayers, MinUtilForLayers, FlipLayers, BottomToTopLoading"
// 14 markers, one for each container column.
#define TRV_CONTAINER_MARKERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// The last name in each literal but the final one keeps its comma and space, since joining
// literals adds no separator of its own.
#define TRV_PRODUCT_COLUMNS                                                                                        \
    "productid, length, width, height, weight, turnable, flatok, sideupok, endupok, bottomonly, toponly, "         \
    "maxinlayer, color, nofitems, attribute1, attribute2, attribute3, attribute4, type, stackcode, cost, "         \
    "loadableinownbox, passthroughonly, stackheight, description, cntnrMatchingCode, stackindex, combinecode, "     \
    "numlayers"
// 29 markers, one for each product column; numlayers takes the last.
#define TRV_PRODUCT_MARKERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// The statements both dialects share; each dialect replaces the ones it words differently.
constexpr std::array<std::string_view, static_cast<std::size_t>(TSqlStatement::ssCount)> kCommon = {
    // ssControlScan
    "SELECT * FROM Control WHERE BeginOptimization='True' AND (Locked='False' OR Locked IS NULL) AND "
    "(OptimizationComplete='False' OR OptimizationComplete is NULL)",
    // ssClaimLoad
    "UPDATE Control SET Locked='True', JobId=cast(? as varchar(32)) WHERE LoadId=? AND (Locked='False' OR Locked IS "
    "NULL)",
    // ssCompleteLoad
    "UPDATE Control SET Locked='False', OptimizationComplete='True', Progress=100 WHERE LoadId=? AND JobId LIKE ?",
    // ssReleaseLoad
    "UPDATE Control SET Locked='False', JobId=NULL WHERE LoadId=? AND Locked='True' AND JobId=cast(? as "
    "varchar(32)) AND (OptimizationComplete='False' OR OptimizationComplete IS NULL)",
    // ssReleaseOwnLoad
    "UPDATE Control SET Locked='False', JobId=NULL WHERE LoadId=? AND Locked='True' AND JobId LIKE ? AND "
    "(OptimizationComplete='False' OR OptimizationComplete IS NULL)",
    // ssFailLoad
    "UPDATE Control SET BeginOptimization='False', Locked='False' WHERE LoadId=? AND Locked='True' AND "
    "JobId LIKE ?",
    // ssSelectClaims
    "SELECT LoadId, JobId FROM Control WHERE Locked='True' AND (OptimizationComplete='False' OR "
    "OptimizationComplete IS NULL)",
    // ssRefreshClaim
    "UPDATE Control SET JobId=cast(? as varchar(32)) WHERE LoadId=? AND Locked='True' AND JobId LIKE ?",
    // ssHoldsClaim
    "UPDATE Control SET JobId=JobId WHERE LoadId=? AND Locked='True' AND JobId LIKE ?",
    // ssTableExists
    "SELECT * FROM sysobjects WHERE xtype = 'U' AND name = ?",
    // ssDatabaseNow
    "SELECT CURRENT_TIMESTAMP AS dbnow",
    // ssDatabaseUtcNow
    "SELECT SYSUTCDATETIME() AS dbnow",
    "SELECT * FROM Settings",
    "SELECT * FROM Containers",
    "SELECT * FROM Zones",
    "SELECT count(*) as cnt FROM Products",
    "SELECT count(*) as cnt FROM Products WHERE Last_Updt_Tstamp > ?",
    "SELECT * FROM Products",
    "SELECT * FROM Products WHERE Last_Updt_Tstamp > ?",
    "SELECT * FROM Orientations",
    "SELECT * FROM Configs",
    "SELECT * FROM Loads WHERE LoadId=? ORDER BY Stage",
    "SELECT * FROM ContainersToLoad WHERE LoadId=?",
    "SELECT * FROM ProductsToLoad WHERE LoadId=?",
    "SELECT * FROM FixedBoxes WHERE LoadId=?",
    "DELETE FROM LoadedContainers WHERE LoadId = ?",
    "DELETE FROM Blocks WHERE LoadId = ?",
    "DELETE FROM Unloaded WHERE LoadId = ?",
    "UPDATE Loads SET Notes=? WHERE LoadId=?",
    "INSERT INTO Unloaded (LoadId, productid, quantity) VALUES (?, ?, ?)",
    "INSERT INTO LoadedContainers (" TRV_LC_COLUMNS ") VALUES (" TRV_LC_MARKERS ")",
    "INSERT INTO Blocks (" TRV_BLOCK_COLUMNS ") VALUES (" TRV_BLOCK_MARKERS ")",
    "SELECT ContainerId FROM Containers WHERE ContainerId = ?",
    "INSERT INTO Containers (" TRV_CONTAINER_COLUMNS ") VALUES (" TRV_CONTAINER_MARKERS ")",
    "SELECT ProductId FROM Products WHERE ProductId = ?",
    "INSERT INTO Products (" TRV_PRODUCT_COLUMNS ") VALUES (" TRV_PRODUCT_MARKERS ")",
    "INSERT INTO ContainersToLoad (LoadId,  ContainerId,  AutoId,  ContainerNum,  Stage,  Sequence) VALUES (?, ?, ?, "
    "?, ?, ?)",
    "INSERT INTO ProductsToLoad (LoadId,  ProductId, Stage, Batch, GroupIndex, AutoId, Quantity, MaxStack, "
    "OverrideWeight, OverrideHeight) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
};

}  // namespace

// The view points into string literals, so it stays valid for the whole run and the caller frees
// nothing. The statement must be a real one, below ssCount: the value is used as an array index
// without a range check.
std::string_view SqlText(TSqlDialect dialect, TSqlStatement statement) {
    if (dialect == TSqlDialect::sdPostgreSQL) {
        // A replacement must keep the marker order and the result column names of the shared text,
        // because the caller binds and reads the same way for both dialects.
        switch (statement) {
            // Unquoted names are kept in lower case by PostgreSQL; only tables of the session's schema count.
            case TSqlStatement::ssTableExists:
                // Lowering both sides lets a name passed as LoadedContainers find the table kept
                // as loadedcontainers. Views are left out, as xtype 'U' does in the shared text.
                return "SELECT * FROM information_schema.tables WHERE table_type = 'BASE TABLE' AND table_schema = "
                       "current_schema() AND lower(table_name) = lower(?)";
            // The column compared with it holds a time without zone.
            case TSqlStatement::ssDatabaseNow:
                // PostgreSQL fixes this value at the start of the transaction, so repeated reads
                // within one transaction give the same time.
                return "SELECT LOCALTIMESTAMP AS dbnow";
            case TSqlStatement::ssDatabaseUtcNow:
                // AT TIME ZONE turns the zoned time into plain UTC clock time: 14:00 in a session
                // at +02 comes back as 12:00, with no offset attached.
                return "SELECT CAST(CURRENT_TIMESTAMP AT TIME ZONE 'UTC' AS timestamp) AS dbnow";
            // Statements not listed above use the shared text, so a new one worded for SQL Server
            // alone needs its own case here; the compiler will not point out its absence.
            default:
                break;
        }
    }
    // Position is the only link between enumerator and text: ssControlScan is 0 and reads the
    // first entry. A statement inserted in the enum but not at the same place in the table would
    // shift the later ones onto wrong texts.
    return kCommon[static_cast<std::size_t>(statement)];
}

}  // namespace trv
