// Turns the current row of a query result into one object of the job and master-data model.
// Master-data rows become new records that go into the store (under the store's lock, zones
// through the facade alone); job rows fill an object the caller gives and keeps. Columns are
// found by name, case ignored; a column that is missing, NULL or of another kind gives the
// default.
//
// One converter is owned by the SQL Server job source and used by its threads at once (the
// orchestrator's master-data loads, the workers' job loads): it holds no row state, and AutoInc
// is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/xml_load.hpp"
#include "sql/odbc.hpp"

namespace trv {

// The four column readers. Each counts the columns read so far in count.
// Text: any value as text. Integer: the value of an integer column of at most 32 bits. Boolean:
// the value of a bit/boolean column. Real: the value of any numeric column (integer, floating,
// decimal, money).
std::string SqlReadText(const TSqlQuery& q, std::string_view column, std::string_view def, int32_t& count);
int32_t SqlReadInteger(const TSqlQuery& q, std::string_view column, int32_t def, int32_t& count);
bool SqlReadBoolean(const TSqlQuery& q, std::string_view column, bool def, int32_t& count);
double SqlReadReal(const TSqlQuery& q, std::string_view column, double def, int32_t& count);

class TQueryToInternal {
public:
    TQueryToInternal();
    TQueryToInternal(std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IListHandler> listHandler,
                     std::shared_ptr<IStaticData> staticData);

    bool ToSettings(const TSqlQuery& Qry);
    bool ToContainer(const TSqlQuery& Qry);
    bool ToZone(const TSqlQuery& Qry);
    bool ToProduct(const TSqlQuery& Qry);
    bool ToOrientation(const TSqlQuery& Qry);
    bool ToConfig(const TSqlQuery& Qry);

    bool ToLoad(const TSqlQuery& Qry, TXMLLoad& Load);
    // One stage of a load from its row of Loads: its number (column Stage, default 1) and the
    // values ToLoad reads that a stage can hold.
    bool ToStage(const TSqlQuery& Qry, TXMLStage& Stage);
    bool ToContainerToLoad(const TSqlQuery& Qry, TXMLCtL& ContainerToLoad);
    bool ToPackageToLoad(const TSqlQuery& Qry, TXMLPtL& PackageToLoad);
    bool ToFixedBox(const TSqlQuery& Qry, TXMLFixedBox& FixedBox);

    // The default autoid of the next product-to-load row; counts up, never reset.
    std::atomic<int32_t> AutoInc{0};

private:
    // The converted product without storing it (what ToProduct stores).
    std::unique_ptr<TXMLProduct> ReadProduct(const TSqlQuery& Qry, int32_t& count) const;
    void Error(const std::string& line) const;

    std::shared_ptr<IBufferedLogger> Logger;
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<IStaticData> StaticData;
};

}  // namespace trv
