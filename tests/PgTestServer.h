// The PostgreSQL server the test command starts (tests/pg/test-server.sh, a
// CTest fixture), and a database of its own for each test on it.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// The superuser's connection text of the test server; null when the tests
// run by hand without it.
inline const char* pgTestServer() {
    return std::getenv("DRAVENMOSS_PG_TEST");
}

// Under ctest the variable is always set, so these cases run (and fail when
// the server is not there); by hand they say why they do not.
#define SKIP_WITHOUT_PG_SERVER()                                                                   \
    if (pgTestServer() == nullptr)                                                                 \
    GTEST_SKIP() << "DRAVENMOSS_PG_TEST is not set, so there is no PostgreSQL test server (ctest " \
                    "starts one: tests/pg/test-server.sh)"

using PgRows = std::vector<std::vector<std::string>>;

// One option of a connection text ("" when it names none).
inline std::string pgOption(const std::string& conninfo, const char* keyword) {
    std::string value;
    if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr)) {
        for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
            if (option->val != nullptr && std::string(option->keyword) == keyword) value = option->val;
        }
        PQconninfoFree(options);
    }
    return value;
}

// Runs sql on a connection; the rows as text ("NULL" for NULL). A failure
// fails the test (unless mayFail) and gives no rows.
inline PgRows pgRows(PGconn* conn, const std::string& sql, bool mayFail = false) {
    PgRows rows;
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        if (!mayFail) ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
    } else {
        for (int r = 0; r < PQntuples(result); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < PQnfields(result); ++c)
                row.push_back(PQgetisnull(result, r, c) ? "NULL" : PQgetvalue(result, r, c));
            rows.push_back(row);
        }
    }
    PQclear(result);
    return rows;
}

// A database of its own on the test server for one test, made empty and
// dropped at the end, with the superuser's connection to it for checks.
class PgTestDatabase {
public:
    explicit PgTestDatabase(std::string server = pgTestServer() != nullptr ? pgTestServer() : "")
        : server_(std::move(server)) {
        static int counter = 0;
        name_ = "dm_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        PGconn* admin = PQconnectdb(server_.c_str());
        EXPECT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
        pgRows(admin, "CREATE DATABASE " + name_);
        PQfinish(admin);
        conn_ = PQconnectdb(conninfo().c_str());
        EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    }
    ~PgTestDatabase() {
        PQfinish(conn_);
        PGconn* admin = PQconnectdb(server_.c_str());
        pgRows(admin, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", true);
        PQfinish(admin);
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    const std::string& name() const { return name_; }
    std::string host() const { return pgOption(server_, "host"); }
    // key=value text for this database as user.
    std::string conninfo(const std::string& user = "dravenmoss") const {
        std::string text = "host='" + host() + "' dbname=" + name_ + " user=" + user;
        const std::string port = pgOption(server_, "port");
        if (!port.empty()) text += " port=" + port;
        return text;
    }
    PgRows rows(const std::string& sql, bool mayFail = false) { return pgRows(conn_, sql, mayFail); }
    void exec(const std::string& sql) { pgRows(conn_, sql); }
    // True when the server refuses the statement.
    bool refuses(const std::string& sql) {
        PGresult* result = PQexec(conn_, sql.c_str());
        const bool refused = PQresultStatus(result) == PGRES_FATAL_ERROR;
        PQclear(result);
        return refused;
    }

private:
    std::string server_;
    std::string name_;
    PGconn* conn_ = nullptr;
};

// A server of its own (tests/pg/test-server.sh), for a test that restarts or
// stops it; stopped and removed at the end.
class PrivateServer {
public:
    PrivateServer() {
        std::string pattern = "/tmp/dm-pg-XXXXXX";
        folder = mkdtemp(pattern.data());
        EXPECT_EQ(script("start"), 0);
    }
    ~PrivateServer() { script("stop"); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    // start, stop or restart; the script's exit status.
    int script(const std::string& command) {
        return std::system(
            ("bash " DRAVENMOSS_SOURCE_DIR "/tests/pg/test-server.sh " + command + " " + folder + " >/dev/null")
                .c_str());
    }
    std::string conninfo() const { return "host=" + folder + " dbname=postgres user=dravenmoss"; }

private:
    std::string folder;
};
