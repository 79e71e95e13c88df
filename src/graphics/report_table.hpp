// A small in-memory table for the reports: typed columns, rows of values that may be empty, a
// filter as a C++ predicate and named orders (indexes). No filter or index text is ever parsed,
// so whatever a job puts into an id (quotes, "%") is only ever data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trv {

enum class TColumnType : uint8_t { ctText, ctText8, ctInt, ctFloat };

struct TReportColumn {
    std::string name;
    TColumnType type = TColumnType::ctText;
    int32_t size = 0;  // text columns: at most this many characters (longer text is cut); 0: no text kept
};

// One cell: empty, an integer, a real or a text.
using TReportValue = std::variant<std::monostate, int32_t, double, std::string>;

struct TReportRow {
    std::vector<TReportValue> values;  // one per column, in column order
    int64_t tag = -1;                  // where the row came from (the filler's own bookkeeping); -1: nothing
};

class TReportTable {
public:
    using TFilter = std::function<bool(const TReportTable&, const TReportRow&)>;

    TReportTable(std::string name, std::vector<TReportColumn> columns);

    const std::string& Name() const { return FName; }
    const std::vector<TReportColumn>& Columns() const { return FColumns; }
    // The column's index; throws std::out_of_range for a name the table lacks.
    std::size_t Col(std::string_view name) const;
    bool HasColumn(std::string_view name) const;

    // Drops every row, the filter and the named orders stay defined but are recomputed.
    void Clear();
    // A new empty row at the end; its index.
    std::size_t Append();
    std::size_t RowCount() const { return FRows.size(); }
    TReportRow& Row(std::size_t i) { return FRows.at(i); }
    const TReportRow& Row(std::size_t i) const { return FRows.at(i); }

    // Stores v converted to the column's type (texts cut to the column's size).
    void Set(std::size_t row, std::string_view column, TReportValue v);
    void Set(std::size_t row, std::size_t column, TReportValue v);
    const TReportValue& Get(std::size_t row, std::string_view column) const;
    const TReportValue& Get(const TReportRow& row, std::string_view column) const;

    // Typed reads of a row: an empty cell gives 0 or "".
    int32_t AsInt(const TReportRow& row, std::string_view column) const;
    double AsFloat(const TReportRow& row, std::string_view column) const;
    std::string AsText(const TReportRow& row, std::string_view column) const;
    bool IsNull(const TReportRow& row, std::string_view column) const;

    void SetFilter(TFilter filter) { FFilter = std::move(filter); }
    void RemoveFilter() { FFilter = nullptr; }
    bool Filtered() const { return static_cast<bool>(FFilter); }

    // A named order: rows sorted (stably) by the given columns, ascending. Empty cells come first.
    void AddIndex(const std::string& name, std::vector<std::string> columns);
    // "" returns to insertion order.
    void SetIndexName(const std::string& name);
    const std::string& IndexName() const { return FIndexName; }

    // The rows that pass the filter, in the current order.
    std::vector<const TReportRow*> Visible() const;

private:
    std::string FName;
    std::vector<TReportColumn> FColumns;
    std::vector<TReportRow> FRows;
    TFilter FFilter;
    std::map<std::string, std::vector<std::string>> FIndexes;
    std::string FIndexName;
};

// Cells compared for an order: empty first, then numbers by value, texts ordinally.
int CompareReportValues(const TReportValue& a, const TReportValue& b);

}  // namespace trv
