// The scratch PostgreSQL server of the SQL tests (started by pg_scratch.sh as a ctest fixture)
// and one database per test, cloned from the template that holds every table. A test that stops
// and starts its database has a server of its own (TPgOwnServer).
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "sql/odbc.hpp"

namespace trv::test {

struct TPgEnv {
    bool ok = false;
    std::string port, user, password, driver, tmpl, bin, scratch;
};

// The server a pg.env file of pg_scratch.sh describes.
inline TPgEnv LoadPgEnv(const std::string& path) {
    TPgEnv e;
    {
        std::ifstream in(path);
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
    }
    return e;
}

inline const TPgEnv& PgEnv() {
    static const TPgEnv env = LoadPgEnv(TRV_PG_ENV);
    return env;
}

inline TSqlLogin PgLogin(const TPgEnv& e, const std::string& database) {
    TSqlLogin l;
    l.driver = e.driver;
    l.server = "127.0.0.1";
    l.port = std::stoi(e.port);
    l.database = database;
    l.username = e.user;
    l.password = e.password;
    return l;
}

inline TSqlLogin PgLogin(const std::string& database) { return PgLogin(PgEnv(), database); }

// Runs one statement without parameters on its own connection.
inline void PgExec(const TPgEnv& env, const std::string& database, const std::string& sql) {
    TSqlConnection c;
    c.Open(PgLogin(env, database));
    TSqlQuery q(c);
    q.Prepare(sql);
    q.Execute();
}

inline void PgExec(const std::string& database, const std::string& sql) { PgExec(PgEnv(), database, sql); }

// A fresh database of the tables for one test, dropped at its end.
class TPgDatabase {
public:
    explicit TPgDatabase(const TPgEnv& env = PgEnv()) : FEnv(env) {
        static std::atomic<int> counter{0};
        FName = "trv_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        // Two clones of one template at the same moment can be refused: tried again.
        for (int attempt = 0;; ++attempt) {
            try {
                PgExec(FEnv, "postgres", "CREATE DATABASE " + FName + " TEMPLATE " + FEnv.tmpl);
                break;
            } catch (const TSqlError&) {
                if (attempt >= 50) throw;
                ::usleep(100000);
            }
        }
    }
    ~TPgDatabase() {
        try {
            PgExec(FEnv, "postgres", "DROP DATABASE IF EXISTS " + FName + " WITH (FORCE)");
        } catch (...) {
        }
    }
    TPgDatabase(const TPgDatabase&) = delete;
    TPgDatabase& operator=(const TPgDatabase&) = delete;

    const std::string& Name() const { return FName; }
    TSqlLogin Login() const { return PgLogin(FEnv, FName); }
    void Exec(const std::string& sql) const { PgExec(FEnv, FName, sql); }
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
        const TPgEnv& e = FEnv;
        return "[SQLServer]\nDriver=" + e.driver + "\nServer=127.0.0.1\nPort=" + e.port + "\nDatabase=" + FName +
               "\nUsername=" + e.user + "\nPassword=" + e.password + "\n";
    }

private:
    TPgEnv FEnv;
    std::string FName;
};

// A scratch server of the test's own (pg_scratch.sh in a folder of its own), which the test can
// stop and start again as a database that goes away and comes back.
class TPgOwnServer {
public:
    TPgOwnServer() {
        static std::atomic<int> counter{0};
        FDir = (std::filesystem::temp_directory_path() /
                ("trv_pg_own_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                   .string();
        if (Script("start", TRV_SOURCE_DIR) == 0) FEnv = LoadPgEnv(FDir + "/pg.env");
    }
    ~TPgOwnServer() {
        Script("stop");
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TPgOwnServer(const TPgOwnServer&) = delete;
    TPgOwnServer& operator=(const TPgOwnServer&) = delete;

    bool Ok() const { return FEnv.ok; }
    const TPgEnv& Env() const { return FEnv; }
    // Stops the server (its sessions end); its port and data stay.
    bool Halt() { return Script("halt") == 0; }
    bool Resume() { return Script("resume") == 0; }

private:
    int Script(const std::string& command, const std::string& source = {}) {
        std::string shell = "/bin/bash", script = TRV_SOURCE_DIR "/tests/sql/pg_scratch.sh", cmd = command, dir = FDir,
                    src = source;
        char* argv[] = {shell.data(), script.data(), cmd.data(), dir.data(), source.empty() ? nullptr : src.data(),
                        nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string FDir;
    TPgEnv FEnv;
};

#define TRV_REQUIRE_PG()                                                                   \
    do {                                                                                   \
        if (!::trv::test::PgEnv().ok) GTEST_SKIP() << "no scratch PostgreSQL (run through ctest)"; \
    } while (0)

}  // namespace trv::test
