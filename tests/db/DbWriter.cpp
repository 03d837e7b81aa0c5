// Another process writing a practice's database, for the tests of waiting on its locks.
//   DbWriter FILE loop HOLD_MS  - commits a transaction that holds the write lock HOLD_MS,
//                                 then lets go for as long, until it is killed
//   DbWriter FILE xloop HOLD_MS - the same with the exclusive lock (no reader gets in), letting
//                                 go for 2 ms between transactions
//   DbWriter FILE hold HOLD_MS  - holds the exclusive lock HOLD_MS once, then ends
// Prints "locked" once it holds its first lock.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
bool Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    std::fprintf(stderr, "DbWriter: %s\n", err ? err : "error");
    sqlite3_free(err);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool exclusiveLoop = std::strcmp(argv[2], "xloop") == 0;
    const bool loop = exclusiveLoop || std::strcmp(argv[2], "loop") == 0;
    const auto hold = std::chrono::milliseconds(std::atoi(argv[3]));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 60000);
    if (!Exec(db, "CREATE TABLE IF NOT EXISTS WriterRows (N INTEGER)")) return 1;
    bool told = false;
    for (;;) {
        if (!Exec(db, loop && !exclusiveLoop ? "BEGIN IMMEDIATE" : "BEGIN EXCLUSIVE")) return 1;
        if (!Exec(db, "INSERT INTO WriterRows VALUES (random())")) return 1;
        if (!loop && !Exec(db, "SELECT count(*) FROM Patient")) return 1;
        if (!told) {
            std::printf("locked\n");
            std::fflush(stdout);
            told = true;
        }
        std::this_thread::sleep_for(hold);
        if (!Exec(db, "COMMIT")) return 1;
        if (!loop) break;
        std::this_thread::sleep_for(exclusiveLoop ? std::chrono::milliseconds(2) : hold);
    }
    sqlite3_close(db);
    return 0;
}
