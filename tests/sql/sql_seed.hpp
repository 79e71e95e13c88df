// Rows the SQL tests put into a test database: a small trailer, two box products, and loads
// submitted in the tables as a client submits them.
#pragma once

#include <string>

#include "pg_fixture.hpp"

namespace trv::test {

inline void SeedMasterData(const TPgDatabase& db) {
    db.Exec("INSERT INTO Settings (settingsid, maxruntime, maxnonimproveiters) VALUES ('Default', 5, 20)");
    db.Exec("INSERT INTO Containers (containerid, type, depth, width, height, maxweight, settingsid) VALUES "
            "('TRAILER', 'Truck', 600, 240, 260, 20000, 'Default')");
    db.Exec("INSERT INTO Products (productid, length, width, height, weight, description) VALUES "
            "('BOX', 60, 40, 50, 10, 'a box'), ('CRATE', 120, 80, 100, 40, 'a crate')");
}

// A load of qty BOX units and crates CRATE units for one TRAILER, submitted in Control.
inline void SubmitLoad(const TPgDatabase& db, const std::string& id, int qty = 10, int crates = 0) {
    db.Exec("INSERT INTO Loads (LoadId, Stage, Notes) VALUES ('" + id + "', 1, 'new')");
    db.Exec("INSERT INTO ContainersToLoad (LoadId, ContainerId, ContainerNum, Stage, Sequence) VALUES ('" + id +
            "', 'TRAILER', 1, 1, 1)");
    db.Exec("INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity, batch) VALUES ('" + id +
            "', 1, 1, 'BOX', " + std::to_string(qty) + ", 1)");
    if (crates > 0)
        db.Exec("INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity, batch) VALUES ('" + id +
                "', 2, 1, 'CRATE', " + std::to_string(crates) + ", 1)");
    db.Exec("INSERT INTO Control (LoadId, BeginOptimization) VALUES ('" + id + "', 'True')");
}

// "Locked|JobId|OptimizationComplete|Progress" of a Control row.
inline std::string ControlState(const TPgDatabase& db, const std::string& id) {
    return db.Scalar("SELECT coalesce(Locked,'-') || '|' || coalesce(JobId,'-') || '|' || "
                     "coalesce(OptimizationComplete,'-') || '|' || coalesce(Progress::text,'-') FROM Control "
                     "WHERE LoadId='" + id + "'");
}

}  // namespace trv::test
