/*
 * Holds the rows of one report table as variant cells under typed columns. Set brings each value
 * to its column's type on the way in, so the readers and the sort meet a known type or an empty
 * cell. Visible applies the filter and then the selected index, and hands out pointers to the
 * table's own rows, which Clear makes invalid. Column names are looked up on use, and an unknown
 * one throws.
 */
#include "graphics/report_table.hpp"

#include <stdexcept>

#include "foundation/numbers.hpp"
#include "foundation/sort.hpp"

namespace trv {

namespace {

// Has static lifetime because Get returns a reference to it.
const TReportValue kEmpty;

// The first n characters of a UTF-8 text (a cut never splits a character).
std::string CutToCharacters(std::string s, int32_t n) {
    if (n < 0) n = 0;
    int32_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // a continuation byte
        if (count == n) {
            s.resize(i);
            return s;
        }
        ++count;
    }
    return s;
}

}  // namespace

TReportTable::TReportTable(std::string name, std::vector<TReportColumn> columns)
    : FName(std::move(name)), FColumns(std::move(columns)) {}

// Linear search with an exact, case-sensitive match; if a name occurs twice, the first column
// wins.
std::size_t TReportTable::Col(std::string_view name) const {
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].name == name) return i;
    throw std::out_of_range(FName + ": no column " + std::string(name));
}

bool TReportTable::HasColumn(std::string_view name) const {
    for (const TReportColumn& c : FColumns)
        if (c.name == name) return true;
    return false;
}

void TReportTable::Clear() { FRows.clear(); }

std::size_t TReportTable::Append() {
    FRows.emplace_back();
    // Gives the row one cell per column; the sort in Visible indexes cells unchecked and depends
    // on this.
    FRows.back().values.resize(FColumns.size());
    return FRows.size() - 1;
}

void TReportTable::Set(std::size_t row, std::string_view column, TReportValue v) { Set(row, Col(column), std::move(v)); }

void TReportTable::Set(std::size_t row, std::size_t column, TReportValue v) {
    const TReportColumn& c = FColumns.at(column);
    TReportValue& cell = FRows.at(row).values.at(column);
    // An empty value is accepted in any column and skips the type checks below.
    if (std::holds_alternative<std::monostate>(v)) {
        cell = v;
        return;
    }
    // Numbers convert between integer and real to suit the column, but text and numbers never
    // convert into each other: a mismatch throws and leaves the cell as it was.
    switch (c.type) {
        case TColumnType::ctInt:
            if (const auto* d = std::get_if<double>(&v))
                cell = Trunc32(*d);
            else if (const auto* i = std::get_if<int32_t>(&v))
                cell = *i;
            else
                throw std::invalid_argument(FName + "." + c.name + ": text in an integer column");
            break;
        case TColumnType::ctFloat:
            if (const auto* i = std::get_if<int32_t>(&v))
                cell = static_cast<double>(*i);
            else if (const auto* d = std::get_if<double>(&v))
                cell = *d;
            else
                throw std::invalid_argument(FName + "." + c.name + ": text in a real column");
            break;
        case TColumnType::ctText:
        case TColumnType::ctText8:
            if (const auto* s = std::get_if<std::string>(&v))
                cell = CutToCharacters(*s, c.size);
            else
                throw std::invalid_argument(FName + "." + c.name + ": number in a text column");
            break;
    }
}

const TReportValue& TReportTable::Get(std::size_t row, std::string_view column) const {
    return FRows.at(row).values.at(Col(column));
}

const TReportValue& TReportTable::Get(const TReportRow& row, std::string_view column) const {
    const std::size_t c = Col(column);
    // A row with fewer cells than the table has columns reads as empty at the end, but an unknown
    // column name has already thrown in Col.
    return c < row.values.size() ? row.values[c] : kEmpty;
}

// Empty cells and text both give 0, so use IsNull to tell a missing value from a real zero.
int32_t TReportTable::AsInt(const TReportRow& row, std::string_view column) const {
    const TReportValue& v = Get(row, column);
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return Trunc32(*d);
    return 0;
}

double TReportTable::AsFloat(const TReportRow& row, std::string_view column) const {
    const TReportValue& v = Get(row, column);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    return 0;
}

std::string TReportTable::AsText(const TReportRow& row, std::string_view column) const {
    const TReportValue& v = Get(row, column);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    // A real is refused rather than given some default number of decimals; read it with AsFloat
    // and format it at the call. An empty cell gives an empty text.
    if (std::holds_alternative<double>(v)) throw std::invalid_argument(FName + ": a real read as text");
    return {};
}

bool TReportTable::IsNull(const TReportRow& row, std::string_view column) const {
    return std::holds_alternative<std::monostate>(Get(row, column));
}

void TReportTable::AddIndex(const std::string& name, std::vector<std::string> columns) {
    for (const std::string& c : columns) (void)Col(c);  // an unknown column fails here, not while printing
    // An existing index of the same name is replaced.
    FIndexes[name] = std::move(columns);
}

// An empty name switches sorting off, and an unknown one throws before the current choice is
// changed.
void TReportTable::SetIndexName(const std::string& name) {
    if (!name.empty() && FIndexes.find(name) == FIndexes.end()) throw std::out_of_range(FName + ": no index " + name);
    FIndexName = name;
}

std::vector<const TReportRow*> TReportTable::Visible() const {
    std::vector<const TReportRow*> rows;
    rows.reserve(FRows.size());
    for (const TReportRow& r : FRows)
        if (!FFilter || FFilter(*this, r)) rows.push_back(&r);
    if (!FIndexName.empty()) {
        std::vector<std::size_t> cols;
        // Names are resolved to positions once, before sorting, so that comparisons need no name
        // lookup.
        for (const std::string& c : FIndexes.at(FIndexName)) cols.push_back(Col(c));
        SafeSort(rows, [&cols](const TReportRow* a, const TReportRow* b) {
            // The first column that differs decides: under an index on two columns, (1, 2) comes
            // before (1, 5). Rows equal in all of them must return false, as a strict ordering
            // requires.
            for (std::size_t c : cols) {
                const int k = CompareReportValues(a->values[c], b->values[c]);
                if (k != 0) return k < 0;
            }
            return false;
        });
    }
    return rows;
}

int CompareReportValues(const TReportValue& a, const TReportValue& b) {
    const bool an = std::holds_alternative<std::monostate>(a), bn = std::holds_alternative<std::monostate>(b);
    // Empty sorts before any value, and two empties are equal.
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    const auto* as = std::get_if<std::string>(&a);
    const auto* bs = std::get_if<std::string>(&b);
    // Texts compare byte by byte, so "10" comes before "9" and "B" before "a".
    if (as && bs) return as->compare(*bs) < 0 ? -1 : (*as == *bs ? 0 : 1);
    if (as || bs) return as ? 1 : -1;  // numbers before texts (never mixed in one column)
    // Both sides are compared as double, which holds every int32_t exactly; 2 against 2.5 gives
    // -1.
    auto num = [](const TReportValue& v) {
        if (const auto* i = std::get_if<int32_t>(&v)) return static_cast<double>(*i);
        return std::get<double>(v);
    };
    const double x = num(a), y = num(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace trv
