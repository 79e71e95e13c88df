// A small layer over unixODBC: one connection, prepared statements with bound parameters only
// (no outside text is ever pasted into a statement), forward reading of a result with typed
// values found by column name (case ignored), and transactions.
//
// A TSqlConnection and the queries made on it belong to one thread at a time; the owner
// serializes their use. Errors are thrown as TSqlError; the texts never hold the password
// given to Open.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trv {

// The two dialects of the statement texts (sql/sql_dialect.hpp).
enum class TSqlDialect : uint8_t { sdTSQL, sdPostgreSQL };

class TSqlError : public std::runtime_error {
public:
    TSqlError(const std::string& message, std::string sqlState, bool connectionLost)
        : std::runtime_error(message), FState(std::move(sqlState)), FLost(connectionLost) {}
    const std::string& SqlState() const { return FState; }
    // The connection is gone (a network failure, the server ended the session): it must be
    // opened again before the next statement.
    bool ConnectionLost() const { return FLost; }

private:
    std::string FState;
    bool FLost;
};

// A date and time without zone, as the database keeps it.
struct TSqlTimestamp {
    int16_t year = 1899;
    uint16_t month = 12;
    uint16_t day = 30;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint32_t fraction = 0;  // nanoseconds
};

// The kind of a column's value, from its SQL type.
enum class TSqlKind : uint8_t {
    skText,      // character and any type not listed below
    skInt32,     // int, smallint, tinyint
    skInt64,     // bigint
    skDouble,    // float, real, double precision
    skDecimal,   // decimal, numeric, money
    skBool,      // bit, boolean
    skDateTime,  // date, time, timestamp
};

// The current row's value of one column.
struct TSqlField {
    std::string name;  // as the result names it
    TSqlKind kind = TSqlKind::skText;
    bool isNull = true;
    int64_t i = 0;      // skInt32, skInt64, skBool
    double d = 0;       // skDouble, skDecimal
    std::string text;   // skText, skDecimal (its digits), skDateTime (yyyy-mm-dd hh:nn:ss)
    TSqlTimestamp ts;   // skDateTime
};

// Driver, server and login of a connection. For PostgreSQL's driver (its name holds "psql" or
// "postgres") the string also asks for booleans as bits and forward reading in 100-row fetches.
struct TSqlLogin {
    std::string driver = "FreeTDS";  // driver name or path of the driver library
    std::string server;
    int32_t port = 0;                // 0: the driver's default
    std::string database;
    std::string username;
    std::string password;            // a secret
};

// The ODBC connection string of a login: the driver brace-quoted, every other value that holds
// ";", "{", "}" or "=" or starts or ends with a blank as well.
std::string SqlConnectionString(const TSqlLogin& login);
// "{value}" with every "}" doubled.
std::string SqlBraceQuoted(std::string_view value);
std::string SqlAttributeValue(std::string_view value);

class TSqlConnection {
public:
    TSqlConnection();
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    // Connects without prompting; throws TSqlError (the password masked in its text).
    void Open(const TSqlLogin& login);
    void Close() noexcept;
    bool Connected() const { return FConnected; }
    // Marks a connection that was lost: its owner closes it (once its statements are gone) and
    // opens it again before the next use.
    void MarkLost() { FLost = true; }
    bool Lost() const { return FLost; }
    TSqlDialect Dialect() const { return FDialect; }

    // Autocommit off until Commit or Rollback.
    void BeginTransaction();
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return FInTransaction; }

    SQLHDBC Handle() const { return FDbc; }
    // Replaces the password of the last Open in a text.
    std::string Masked(std::string text) const;
    // Throws the diagnostics of a handle as TSqlError.
    [[noreturn]] void Throw(SQLSMALLINT type, SQLHANDLE handle, std::string_view what) const;

private:
    SQLHENV FEnv = SQL_NULL_HENV;
    SQLHDBC FDbc = SQL_NULL_HDBC;
    bool FConnected = false;
    bool FInTransaction = false;
    bool FLost = false;
    TSqlDialect FDialect = TSqlDialect::sdTSQL;
    std::string FSecret;
};

// One prepared statement on a connection. Parameters are "?" markers, bound by position
// (AddText, AddInt …, in the order of the markers) and kept until the next ClearParams.
class TSqlQuery {
public:
    explicit TSqlQuery(TSqlConnection& connection);
    ~TSqlQuery();
    TSqlQuery(const TSqlQuery&) = delete;
    TSqlQuery& operator=(const TSqlQuery&) = delete;

    void Prepare(std::string_view sql);
    const std::string& Sql() const { return FSql; }

    void ClearParams();
    TSqlQuery& AddText(std::string_view v);
    TSqlQuery& AddInt(int32_t v);
    TSqlQuery& AddDouble(double v);
    TSqlQuery& AddBool(bool v);
    TSqlQuery& AddTimestamp(const TSqlTimestamp& v);
    TSqlQuery& AddNull();

    // Runs the statement with the bound parameters; a result, if any, is then open for Next.
    // Answers the number of rows changed (-1 when the driver does not say).
    int64_t Execute();
    // The next row of the open result; false at its end.
    bool Next();
    // Rows read by Next so far.
    int64_t RowsRead() const { return FRowsRead; }
    // The column of the current row by name, case ignored; null when the result has none.
    const TSqlField* Field(std::string_view name) const;
    const std::vector<TSqlField>& Fields() const { return FFields; }
    void Close() noexcept;

private:
    struct TParam {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        std::string text;
        int32_t i = 0;
        double d = 0;
        unsigned char b = 0;
        SQL_TIMESTAMP_STRUCT ts{};
        SQLLEN ind = 0;
    };
    void ReadColumn(SQLUSMALLINT col, TSqlField& f);
    void Describe();

    TSqlConnection& FConn;
    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    std::string FSql;
    std::vector<TParam> FParams;
    std::vector<TSqlField> FFields;
    // Looked up by a name's lower-case view, without making a string per look-up.
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::size_t, TNameHash, std::equal_to<>> FByName;  // lower-case name -> index
    bool FOpen = false;
    int64_t FRowsRead = 0;
    std::vector<char> FBuffer;  // text reads
};

// True when a driver name or path names PostgreSQL's driver.
bool IsPostgreSQLDriver(std::string_view driver);

}  // namespace trv
