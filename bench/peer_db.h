/* Row source of the peers in bench/all.sh: the rows of one query over a
 * SQLite database, read with the SQLite C library, each column's kind taken
 * from its declared type as qvexport's SQLite source takes it (INT... an
 * integer, REAL/FLOA/DOUB a float, DATE a date, other a text of the declared
 * length, 255 without one). */
#ifndef PEER_DB_H
#define PEER_DB_H
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

enum { PK_INT, PK_REAL, PK_DATE, PK_TEXT };

typedef struct {
    sqlite3* db;
    sqlite3_stmt* st;
    int cols;
    int kind[64];
    int width[64];
} peer_rows;

static inline int peer_kind(const char* decl, int* width) {
    *width = 255;
    if (!decl) return PK_TEXT;
    char up[64];
    size_t n = strlen(decl);
    if (n >= sizeof up) n = sizeof up - 1;
    for (size_t i = 0; i < n; ++i) up[i] = (char)(decl[i] >= 'a' && decl[i] <= 'z' ? decl[i] - 32 : decl[i]);
    up[n] = 0;
    if (strstr(up, "INT")) return PK_INT;
    if (strstr(up, "REAL") || strstr(up, "FLOA") || strstr(up, "DOUB") || strstr(up, "NUMERIC"))
        return PK_REAL;
    if (strstr(up, "DATE") || strstr(up, "TIME")) return PK_DATE;
    const char* p = strchr(up, '(');
    if (p && atoi(p + 1) > 0) *width = atoi(p + 1);
    return PK_TEXT;
}

/* Opens DB and prepares SQL; exits on failure. */
static inline void peer_open(peer_rows* r, const char* db, const char* sql) {
    if (sqlite3_open_v2(db, &r->db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(r->db, sql, -1, &r->st, NULL) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(r->db));
        exit(1);
    }
    r->cols = sqlite3_column_count(r->st);
    if (r->cols > 64) r->cols = 64;
    for (int c = 0; c < r->cols; ++c)
        r->kind[c] = peer_kind(sqlite3_column_decltype(r->st, c), &r->width[c]);
}

static inline int peer_next(peer_rows* r) { return sqlite3_step(r->st) == SQLITE_ROW; }

static inline const char* peer_text(peer_rows* r, int c) {
    const unsigned char* t = sqlite3_column_text(r->st, c);
    return t ? (const char*)t : "";
}

/* Rows of the query, counted by the database. */
static inline long peer_count(const char* db, const char* sql) {
    sqlite3* h;
    sqlite3_stmt* st;
    char* q = sqlite3_mprintf("SELECT count(*) FROM (%s)", sql);
    long n = -1;
    if (sqlite3_open_v2(db, &h, SQLITE_OPEN_READONLY, NULL) == SQLITE_OK &&
        sqlite3_prepare_v2(h, q, -1, &st, NULL) == SQLITE_OK) {
        if (sqlite3_step(st) == SQLITE_ROW) n = (long)sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    sqlite3_free(q);
    return n;
}

/* "YYYY-MM-DD..." into its parts; 0 when the text is no date. */
static inline int peer_ymd(const char* s, int* y, int* m, int* d) {
    return sqlite3_strglob("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*", s) == 0 &&
           sscanf(s, "%d-%d-%d", y, m, d) == 3;
}

/* Days from 1970-01-01 to a civil date. */
static inline long peer_days(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
#endif
