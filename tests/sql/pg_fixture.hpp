// The scratch PostgreSQL server of the SQL tests (started by pg_scratch.sh as a ctest fixture)
// and one database per test, cloned from the template that holds every table.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>

#include "sql/odbc.hpp"

namespace trv::test {

struct TPgEnv {
    bool ok = false;
    std::string port, user, password, driver, tmpl, bin, scratch;
};

inline const TPgEnv& PgEnv() {
    static const TPgEnv env = [] {
        TPgEnv e;
        std::ifstream in(TRV_PG_ENV);
        std::map<std::string, std::string> kv;
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
        }
        e.port = kv["PGPORT"];
        e.user = kv["PGUSER"];
        e.password = kv["PGPASSWORD"];
        e.driver = kv["PGDRIVER"];
        e.tmpl = kv["PGTEMPLATE"];
        e.bin = kv["PGBIN"];
        e.scratch = kv["PGSCRATCH"];
        e.ok = !e.port.empty() && !e.driver.empty();
        return e;
    }();
    return env;
}

inline TSqlLogin PgLogin(const std::string& database) {
    const TPgEnv& e = PgEnv();
    TSqlLogin l;
    l.driver = e.driver;
    l.server = "127.0.0.1";
    l.port = std::stoi(e.port);
    l.database = database;
    l.username = e.user;
    l.password = e.password;
    return l;
}

// Runs one statement without parameters on its own connection.
inline void PgExec(const std::string& database, const std::string& sql) {
    TSqlConnection c;
    c.Open(PgLogin(database));
    TSqlQuery q(c);
    q.Prepare(sql);
    q.Execute();
}

// A fresh database of the tables for one test, dropped at its end.
class TPgDatabase {
public:
    TPgDatabase() {
        static std::atomic<int> counter{0};
        FName = "trv_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        // Two clones of one template at the same moment can be refused: tried again.
        for (int attempt = 0;; ++attempt) {
            try {
                PgExec("postgres", "CREATE DATABASE " + FName + " TEMPLATE " + PgEnv().tmpl);
                break;
            } catch (const TSqlError&) {
                if (attempt >= 50) throw;
                ::usleep(100000);
            }
        }
    }
    ~TPgDatabase() {
        try {
            PgExec("postgres", "DROP DATABASE IF EXISTS " + FName + " WITH (FORCE)");
        } catch (...) {
        }
    }
    TPgDatabase(const TPgDatabase&) = delete;
    TPgDatabase& operator=(const TPgDatabase&) = delete;

    const std::string& Name() const { return FName; }
    TSqlLogin Login() const { return PgLogin(FName); }
    void Exec(const std::string& sql) const { PgExec(FName, sql); }
    // The first column of the first row as text ("" when there is none).
    std::string Scalar(const std::string& sql) const {
        TSqlConnection c;
        c.Open(Login());
        TSqlQuery q(c);
        q.Prepare(sql);
        q.Execute();
        if (!q.Next() || q.Fields().empty() || q.Fields()[0].isNull) return "";
        const TSqlField& f = q.Fields()[0];
        if (f.kind == TSqlKind::skInt32 || f.kind == TSqlKind::skInt64 || f.kind == TSqlKind::skBool)
            return std::to_string(f.i);
        if (f.kind == TSqlKind::skDouble) return std::to_string(f.d);
        return f.text;
    }
    // The [SQLServer] section that points the server at this database.
    std::string IniSection() const {
        const TPgEnv& e = PgEnv();
        return "[SQLServer]\nDriver=" + e.driver + "\nServer=127.0.0.1\nPort=" + e.port + "\nDatabase=" + FName +
               "\nUsername=" + e.user + "\nPassword=" + e.password + "\n";
    }

private:
    std::string FName;
};

#define TRV_REQUIRE_PG()                                                                   \
    do {                                                                                   \
        if (!::trv::test::PgEnv().ok) GTEST_SKIP() << "no scratch PostgreSQL (run through ctest)"; \
    } while (0)

}  // namespace trv::test
