/*
 * Runs SQL through ODBC: a connection owns the environment and connection handles, and a query
 * owns one statement handle made on it, so the connection must be open before the query is created
 * and outlive it. A query is prepared, given its parameters in order and executed; Next then reads
 * each row into the fields that Describe laid out, and Field finds them by name. Failures that are
 * checked end in TSqlConnection::Throw, which turns the driver's diagnostics into a TSqlError that
 * also tells whether the connection is lost.
 */
#include "sql/odbc.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>


namespace trv {

namespace {

// Success with info still counts as success: the driver did the work and has a remark, such as
// text cut to the buffer.
bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Class 08 is a connection failure; 57P01 to 57P03 a server that ended the session.
bool LostState(std::string_view state) {
    return state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03";
}

// Changes ASCII letters only, independent of the locale; the bytes of UTF-8 characters pass
// unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The kind decides how ReadColumn fetches a column. A type not listed is fetched as text, leaving
// the conversion to the driver.
TSqlKind KindOf(SQLSMALLINT type) {
    switch (type) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
            return TSqlKind::skInt32;
        case SQL_BIGINT:
            return TSqlKind::skInt64;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_REAL:
            return TSqlKind::skDouble;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return TSqlKind::skDecimal;
        case SQL_BIT:
            return TSqlKind::skBool;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME:
            return TSqlKind::skDateTime;
        default:
            return TSqlKind::skText;
    }
}

// The fraction of a second is not in the text; it remains in the timestamp itself.
std::string TimestampText(const TSqlTimestamp& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

}  // namespace

bool IsPostgreSQLDriver(std::string_view driver) {
    const std::string d = Lower(driver);
    return d.find("psql") != std::string::npos || d.find("postgres") != std::string::npos;
}

// A closing brace inside the value is doubled so that it does not end the quoting: a}b becomes
// {a}}b}.
std::string SqlBraceQuoted(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

// A value that could end or open an attribute is brace-quoted; a plain one is left as it is,
// since PostgreSQL's driver takes braces literally.
std::string SqlAttributeValue(std::string_view value) {
    // An empty value is plain, and testing for it first keeps front and back from being called on
    // an empty view.
    const bool plain = value.find_first_of(";{}=") == std::string_view::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    return plain ? std::string(value) : SqlBraceQuoted(value);
}

std::string SqlConnectionString(const TSqlLogin& login) {
    // The driver manager itself reads the driver, always braced.
    std::string s = "Driver=" + SqlBraceQuoted(login.driver) + ";Server=" + SqlAttributeValue(login.server) + ";";
    // Port 0 leaves the attribute out, so the driver's own default applies.
    if (login.port != 0) s += "Port=" + std::to_string(login.port) + ";";
    s += "Database=" + SqlAttributeValue(login.database) + ";UID=" + SqlAttributeValue(login.username) +
         ";PWD=" + SqlAttributeValue(login.password) + ";";
    // BoolsAsChar=0 makes booleans arrive as SQL_BIT, which KindOf needs to see them as such. The
    // other two fetch a result through a cursor, 100 rows at a time, instead of holding all of it
    // in memory.
    if (IsPostgreSQLDriver(login.driver)) s += "BoolsAsChar=0;UseDeclareFetch=1;Fetch=100;";
    return s;
}

// ---- connection ----

TSqlConnection::TSqlConnection() {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FEnv))) throw TSqlError("ODBC: no environment", "", false);
    // The version must be set before a connection handle can be allocated from this environment.
    SQLSetEnvAttr(FEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

TSqlConnection::~TSqlConnection() {
    Close();
    if (FEnv != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
}

// The search goes on behind the eight asterisks just written, so a password that itself consists
// of asterisks cannot loop forever. An empty password would match everywhere, hence the early
// return.
std::string TSqlConnection::Masked(std::string text) const {
    if (FSecret.empty()) return text;
    for (std::size_t at = text.find(FSecret); at != std::string::npos; at = text.find(FSecret, at + 8))
        text.replace(at, FSecret.size(), "********");
    return text;
}

// Never returns. It joins up to eight diagnostic records into one message, keeps the SQLSTATE of
// the first, and reports a loss if any of those read has a connection state. The records belong to
// the handle, so this must run before another call on that handle or its release.
void TSqlConnection::Throw(SQLSMALLINT type, SQLHANDLE handle, std::string_view what) const {
    std::string message(what);
    std::string firstState;
    bool lost = false;
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[1024];
    SQLSMALLINT len = 0;
    for (SQLSMALLINT rec = 1; rec <= 8; ++rec) {
        if (!Ok(SQLGetDiagRec(type, handle, rec, state, &native, text, sizeof text, &len))) break;
        const std::string st(reinterpret_cast<const char*>(state), 5);
        if (firstState.empty()) firstState = st;
        lost = lost || LostState(st);
        message += message.empty() ? "" : ": ";
        message += "[" + st + "] ";
        message.append(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
    }
    // When no state tells of a loss, the driver is asked; it makes no sense during Open, where
    // FConnected is still false.
    if (!lost && FConnected && FDbc != SQL_NULL_HDBC) {
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (Ok(SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE) lost = true;
    }
    throw TSqlError(Masked(std::move(message)), firstState, lost);
}

void TSqlConnection::Open(const TSqlLogin& login) {
    Close();
    // Set before anything can fail, so that Masked can hide the password in the messages of this
    // very attempt.
    FSecret = login.password;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc))) Throw(SQL_HANDLE_ENV, FEnv, "ODBC: no connection handle");
    SQLSetConnectAttr(FDbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    const std::string cs = SqlConnectionString(login);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN r;
    {
        // Drivers may switch the process locale while they connect (PostgreSQL's does, to find the
        // client encoding): one connect at a time in this process.
        static std::mutex connecting;
        std::lock_guard<std::mutex> one(connecting);
        r = SQLDriverConnect(FDbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.c_str())), SQL_NTS, out,
                             sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    }
    if (!Ok(r)) {
        // Throw needs the handle for its diagnostics, so the handle is freed only in the catch.
        // The error goes out again marked as lost, whatever its state, because there is no
        // connection to go on with.
        try {
            Throw(SQL_HANDLE_DBC, FDbc, "");
        } catch (const TSqlError& e) {
            SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
            FDbc = SQL_NULL_HDBC;
            throw TSqlError(e.what(), e.SqlState(), true);
        }
    }
    FConnected = true;
    FInTransaction = false;
    FLost = false;
    SQLCHAR name[128] = {};
    SQLSMALLINT nameLen = 0;
    // The dialect follows the name the server's side reports, not the driver's name in the login.
    // If the call fails, the name stays empty and the dialect is sdTSQL.
    SQLGetInfo(FDbc, SQL_DBMS_NAME, name, sizeof name, &nameLen);
    FDialect = Lower(reinterpret_cast<const char*>(name)).find("postgres") != std::string::npos ? TSqlDialect::sdPostgreSQL
                                                                                                 : TSqlDialect::sdTSQL;
}

void TSqlConnection::Close() noexcept {
    if (FDbc == SQL_NULL_HDBC) return;
    if (FConnected) SQLDisconnect(FDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    FDbc = SQL_NULL_HDBC;
    FConnected = false;
    FInTransaction = false;
}

// ODBC has no call to begin: with autocommit off, the next statement opens the transaction.
void TSqlConnection::BeginTransaction() {
    if (!Ok(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        Throw(SQL_HANDLE_DBC, FDbc, "Begin transaction");
    FInTransaction = true;
}

void TSqlConnection::Commit() {
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_COMMIT);
    // A failed commit leaves FInTransaction set, so Rollback still has something to do.
    if (!Ok(r)) Throw(SQL_HANDLE_DBC, FDbc, "Commit");
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    FInTransaction = false;
}

// Does nothing outside a transaction, so cleanup code may call it unconditionally.
void TSqlConnection::Rollback() noexcept {
    if (FDbc == SQL_NULL_HDBC || !FInTransaction) return;
    // The rollback must come before autocommit is switched on again, because that switch commits a
    // transaction still open.
    SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    FInTransaction = false;
}

// ---- query ----

TSqlQuery::TSqlQuery(TSqlConnection& connection) : FConn(connection) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, FConn.Handle(), &FStmt)))
        FConn.Throw(SQL_HANDLE_DBC, FConn.Handle(), "ODBC: no statement handle");
}

TSqlQuery::~TSqlQuery() {
    Close();
    if (FStmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
}

// Parameters added earlier stay; call ClearParams before adding those of a different statement.
void TSqlQuery::Prepare(std::string_view sql) {
    Close();
    FSql = std::string(sql);
    if (!Ok(SQLPrepare(FStmt, reinterpret_cast<SQLCHAR*>(FSql.data()), static_cast<SQLINTEGER>(FSql.size()))))
        FConn.Throw(SQL_HANDLE_STMT, FStmt, "");
}

void TSqlQuery::ClearParams() {
    FParams.clear();
    SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
}

TSqlQuery& TSqlQuery::AddText(std::string_view v) {
    TParam& p = FParams.emplace_back();
    p.text = std::string(v);
    // ODBC refuses a character parameter of size 0, so an empty text declares size 1, while its
    // length of 0 keeps it an empty string rather than a null.
    p.size = p.text.empty() ? 1 : p.text.size();
    p.ind = static_cast<SQLLEN>(p.text.size());
    return *this;
}

// The Add methods only store values; their addresses are taken in Execute, since the list may move
// them as it grows.
TSqlQuery& TSqlQuery::AddInt(int32_t v) {
    TParam& p = FParams.emplace_back();
    p.cType = SQL_C_SLONG;
    p.sqlType = SQL_INTEGER;
    p.i = v;
    return *this;
}

TSqlQuery& TSqlQuery::AddDouble(double v) {
    TParam& p = FParams.emplace_back();
    p.cType = SQL_C_DOUBLE;
    p.sqlType = SQL_DOUBLE;
    p.d = v;
    return *this;
}

TSqlQuery& TSqlQuery::AddBool(bool v) {
    TParam& p = FParams.emplace_back();
    p.cType = SQL_C_BIT;
    p.sqlType = SQL_BIT;
    p.b = v ? 1 : 0;
    return *this;
}

TSqlQuery& TSqlQuery::AddTimestamp(const TSqlTimestamp& v) {
    TParam& p = FParams.emplace_back();
    p.cType = SQL_C_TYPE_TIMESTAMP;
    p.sqlType = SQL_TYPE_TIMESTAMP;
    // 23 characters and 3 decimals describe a form such as 2024-03-05 07:08:09.123.
    p.size = 23;
    p.digits = 3;
    p.ts.year = v.year;
    p.ts.month = v.month;
    p.ts.day = v.day;
    p.ts.hour = v.hour;
    p.ts.minute = v.minute;
    p.ts.second = v.second;
    // The fraction counts nanoseconds: 123456789 becomes 123000000.
    p.ts.fraction = v.fraction / 1000000 * 1000000;  // milliseconds: what every server keeps
    return *this;
}

TSqlQuery& TSqlQuery::AddNull() {
    TParam& p = FParams.emplace_back();
    p.size = 1;
    p.ind = SQL_NULL_DATA;
    return *this;
}

// Returns the affected rows, or -1 if the driver does not give a number. The query can be executed
// again with the same parameters, as each run closes the former result and binds afresh.
int64_t TSqlQuery::Execute() {
    Close();
    SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
    for (std::size_t i = 0; i < FParams.size(); ++i) {
        TParam& p = FParams[i];
        SQLPOINTER value = nullptr;
        SQLLEN bufLen = 0;
        switch (p.cType) {
            case SQL_C_SLONG: value = &p.i; break;
            case SQL_C_DOUBLE: value = &p.d; break;
            case SQL_C_BIT: value = &p.b; break;
            case SQL_C_TYPE_TIMESTAMP: value = &p.ts; break;
            default:
                value = p.text.data();
                bufLen = static_cast<SQLLEN>(p.text.size());
                break;
        }
        if (p.ind != SQL_NULL_DATA && p.cType != SQL_C_CHAR) p.ind = 0;
        // The driver keeps the addresses of the value and of its indicator and reads them in
        // SQLExecute, so FParams must not change between the two. ODBC numbers parameters from 1.
        const SQLRETURN r = SQLBindParameter(FStmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType,
                                             p.size, p.digits, value, bufLen, &p.ind);
        if (!Ok(r)) FConn.Throw(SQL_HANDLE_STMT, FStmt, "");
    }
    const SQLRETURN r = SQLExecute(FStmt);
    // SQL_NO_DATA is no failure: an update or delete that matched no row reports it, and 0 is
    // returned.
    if (r != SQL_NO_DATA && !Ok(r)) FConn.Throw(SQL_HANDLE_STMT, FStmt, "");
    SQLLEN rows = -1;
    if (r != SQL_NO_DATA) SQLRowCount(FStmt, &rows);
    else rows = 0;
    SQLSMALLINT cols = 0;
    if (r != SQL_NO_DATA) SQLNumResultCols(FStmt, &cols);
    // Only a statement that yields columns has a cursor to read and to close.
    if (cols > 0) {
        FOpen = true;
        Describe();
    }
    return rows;
}

void TSqlQuery::Describe() {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(FStmt, &cols);
    FFields.assign(static_cast<std::size_t>(cols), TSqlField{});
    FByName.clear();
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeCol(FStmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size, &digits,
                               &nullable)))
            FConn.Throw(SQL_HANDLE_STMT, FStmt, "");
        TSqlField& f = FFields[static_cast<std::size_t>(c - 1)];
        f.name = reinterpret_cast<const char*>(name);
        f.kind = KindOf(type);
        // The first of two equal names is the one found.
        FByName.emplace(Lower(f.name), static_cast<std::size_t>(c - 1));
    }
}

// Each row overwrites the same fields, so a pointer from Field shows the new row's value after
// this call; copy what must outlast it. The next Execute that yields columns rebuilds the fields
// and ends such pointers.
bool TSqlQuery::Next() {
    if (!FOpen) return false;
    const SQLRETURN r = SQLFetch(FStmt);
    if (r == SQL_NO_DATA) return false;
    if (!Ok(r)) FConn.Throw(SQL_HANDLE_STMT, FStmt, "");
    for (std::size_t c = 0; c < FFields.size(); ++c) ReadColumn(static_cast<SQLUSMALLINT>(c + 1), FFields[c]);
    ++FRowsRead;
    return true;
}

// Check isNull before using a value: a null double, for one, leaves f.d as the previous row set
// it.
void TSqlQuery::ReadColumn(SQLUSMALLINT col, TSqlField& f) {
    SQLLEN ind = 0;
    SQLRETURN r = SQL_SUCCESS;
    f.isNull = false;
    switch (f.kind) {
        case TSqlKind::skInt32:
        case TSqlKind::skInt64:
        case TSqlKind::skBool: {
            // The three kinds share one 64-bit read, so f.i holds the value for each of them, a
            // boolean as 0 or 1.
            SQLBIGINT v = 0;
            r = SQLGetData(FStmt, col, SQL_C_SBIGINT, &v, 0, &ind);
            f.i = v;
            break;
        }
        case TSqlKind::skDouble: {
            r = SQLGetData(FStmt, col, SQL_C_DOUBLE, &f.d, 0, &ind);
            break;
        }
        case TSqlKind::skDateTime: {
            SQL_TIMESTAMP_STRUCT ts{};
            r = SQLGetData(FStmt, col, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind);
            f.ts = TSqlTimestamp{static_cast<int16_t>(ts.year), ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                 ts.fraction};
            f.text = TimestampText(f.ts);
            break;
        }
        case TSqlKind::skDecimal:
        case TSqlKind::skText: {
            f.text.clear();
            if (FBuffer.size() < 4096) FBuffer.resize(4096);
            // Long text comes in pieces, each ending in a NUL that is not kept. With a buffer of
            // 4096, a value of 10,000 bytes arrives as 4095, 4095 and 1810; ind reports what was
            // left before each read: 10,000, 5905, 1810.
            for (;;) {
                r = SQLGetData(FStmt, col, SQL_C_CHAR, FBuffer.data(), static_cast<SQLLEN>(FBuffer.size()), &ind);
                if (r == SQL_NO_DATA) break;
                if (!Ok(r) || ind == SQL_NULL_DATA) break;
                const std::size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(FBuffer.size()))
                                            ? FBuffer.size() - 1
                                            : static_cast<std::size_t>(ind);
                f.text.append(FBuffer.data(), got);
                if (r == SQL_SUCCESS) break;  // with info: more to come
            }
            // The text keeps every digit the driver gave, and f.d is its nearest double.
            // from_chars ignores the locale but does not accept a leading plus, which is skipped
            // first.
            if (f.kind == TSqlKind::skDecimal && ind != SQL_NULL_DATA) {
                f.d = 0;
                const char* b = f.text.data();
                const char* e = b + f.text.size();
                if (b != e && *b == '+') ++b;
                std::from_chars(b, e, f.d);
            }
            break;
        }
    }
    if (!Ok(r) && r != SQL_NO_DATA) FConn.Throw(SQL_HANDLE_STMT, FStmt, "");
    f.isNull = ind == SQL_NULL_DATA;
}

// Finds a column whatever the ASCII case of its name, or gives null if there is none. Names under
// 64 bytes are lowered on the stack, which spares an allocation for each lookup; this lowering
// must stay the same as Lower, which made the keys.
const TSqlField* TSqlQuery::Field(std::string_view name) const {
    char buf[64];
    if (name.size() < sizeof buf) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        const auto it = FByName.find(std::string_view(buf, name.size()));
        return it == FByName.end() ? nullptr : &FFields[it->second];
    }
    const auto it = FByName.find(Lower(name));
    return it == FByName.end() ? nullptr : &FFields[it->second];
}

void TSqlQuery::Close() noexcept {
    // SQL_CLOSE drops the cursor and its unread rows but keeps the prepared statement, so Execute
    // can follow without another Prepare.
    if (FStmt != SQL_NULL_HSTMT && FOpen) SQLFreeStmt(FStmt, SQL_CLOSE);
    FOpen = false;
    FRowsRead = 0;
}

}  // namespace trv
