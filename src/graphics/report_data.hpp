// The report data module: the in-memory tables the layouts print from, the set of tables a
// layout asks for, and the fill from one worker's job state. Owned by the report handler and used
// only under its lock.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "graphics/report_table.hpp"
#include "model/list_handler.hpp"
#include "model/volatile_data.hpp"

namespace trv {

enum TDataRequired : uint8_t {
    DR_LOADS,
    DR_STAGES_ALL,
    DR_STAGE1,
    DR_CTLS,
    DR_PTLS,
    DR_LCS_S1,
    DR_LCS_S2,
    DR_LCS_S1S2,
    DR_LPS,
    DR_LPS_BRENN,
    DR_LPS_SPLIT,
    DR_LPS_S1S2,
    DR_LPS_PICK,
    DR_LPS_TOTAL,
    DR_BLOCKS,
    DR_BLOCKS_S2,
    DR_BLOCKS_LR,
    DR_CUSTOMER,
    DR_ALL_CUSTOMERS,
    DR_ORDERS,
    DR_CUSTOM,
    // The blocks of every stage, each under its own stage (the load plan of a whole job).
    DR_BLOCKS_OWN_STAGE,
};

class TDataRequiredSet {
public:
    TDataRequiredSet() = default;
    TDataRequiredSet(std::initializer_list<TDataRequired> members) {
        for (TDataRequired m : members) bits.set(m);
    }
    bool Contains(TDataRequired m) const { return bits.test(m); }
    void Include(TDataRequired m) { bits.set(m); }

private:
    std::bitset<32> bits;
};

// The report caption table: 500 places counted from 1, the first 50 filled at start.
const std::string& ReportCaption(int32_t index);

class TDataReports {
public:
    TDataReports();

    TReportTable LoadsDataSet;
    TReportTable StagesDataSet;
    TReportTable PtLsDataSet;
    TReportTable LCsDataSet;
    TReportTable LCStage2DataSet;  // index "SeqNo"
    TReportTable LPDataSet;
    TReportTable LPDataSet2;
    TReportTable LPSplitDataSet;  // index "ContainerSeqNo;ProductId"; no request fills it
    TReportTable BlocksDataSet;   // row tag: the block's place in the job's block list
    TReportTable CustomerDataSet;
    TReportTable OrderDataSet;
    TReportTable CustomDataSet;

    // A table by its data-set name, its data-source name ("LCsDataSrc") or a layout's name for it
    // ("Loads", "LCData", "LPData"...); nullptr when unknown.
    TReportTable* Table(std::string_view name);
};

// Empties and refills the requested tables from the job state and the master data (the report
// handler's FillDataSets). numberTheLPs: numbered loaded-product rows.
void FillReportDataSets(TDataReports& data, const TDataRequiredSet& required, const TVolatileData& vd,
                        IListHandler& listHandler, bool numberTheLPs);

}  // namespace trv
