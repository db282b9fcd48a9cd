/* Peer of bench/all.sh: the rows of a SQLite query written by ReadStat as a
 * row-compressed SPSS system file; numbers F11.0 / F8.2, dates DATE11, texts
 * of their declared length. Usage: peer_db_spss DB SQL FILE */
#include "peer_db.h"
#include <fcntl.h>
#include <readstat.h>
#include <unistd.h>

/* ReadStat hands over its output through this callback. ctx is the pointer given to
   readstat_begin_writing_sav, here the address of the descriptor, and write's own result goes back
   as the count of bytes taken. */
static ssize_t write_bytes(const void* data, size_t len, void* ctx) {
    return write(*(int*)ctx, data, len);
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    /* ReadStat wants the row count when writing begins, before the first row, so the query runs
       twice: once wrapped in count(*), once for the rows. */
    const long rows = peer_count(argv[1], argv[2]);
    peer_rows r;
    peer_open(&r, argv[1], argv[2]);
    int fd = open(argv[3], O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return 1;
    readstat_writer_t* w = readstat_writer_init();
    readstat_set_data_writer(w, &write_bytes);
    readstat_writer_set_compression(w, READSTAT_COMPRESS_ROWS);
    readstat_writer_set_file_label(w, "t");
    /* 64 slots are enough because peer_open caps r.cols at 64. */
    readstat_variable_t* v[64];
    for (int c = 0; c < r.cols; ++c) {
        const char* name = sqlite3_column_name(r.st, c);
        if (r.kind[c] == PK_TEXT) {
            v[c] = readstat_add_variable(w, name, READSTAT_TYPE_STRING, (size_t)r.width[c]);
        } else {
            /* Integers, floats and dates all become doubles; only the display format tells them
               apart. */
            v[c] = readstat_add_variable(w, name, READSTAT_TYPE_DOUBLE, 0);
            readstat_variable_set_format(v[c], r.kind[c] == PK_INT    ? "F11.0"
                                               : r.kind[c] == PK_REAL ? "F8.2"
                                                                      : "DATE11");
        }
        readstat_variable_set_label(v[c], name);
    }
    /* The variables must all be added by now, and fd must stay open and in scope until
       readstat_end_writing, since its address is the callback's context. */
    if (readstat_begin_writing_sav(w, &fd, rows) != READSTAT_OK) return 1;
    /* seconds from 1582-10-14 to 1970-01-01 */
    const double epoch = 12219379200.0;
    while (peer_next(&r)) {
        readstat_begin_row(w);
        for (int c = 0; c < r.cols; ++c) {
            const int null = sqlite3_column_type(r.st, c) == SQLITE_NULL;
            int y, m, d;
            switch (r.kind[c]) {
            case PK_TEXT:
                readstat_insert_string_value(w, v[c], null ? "" : peer_text(&r, c));
                break;
            case PK_DATE:
                /* A date is stored as seconds: 1970-01-02 is day 1, so 12219379200 + 86400 =
                   12219465600. NULL and text that is no date become missing values. */
                if (!null && peer_ymd(peer_text(&r, c), &y, &m, &d))
                    readstat_insert_double_value(w, v[c], epoch + peer_days(y, m, d) * 86400.0);
                else
                    readstat_insert_missing_value(w, v[c]);
                break;
            default:
                if (null)
                    readstat_insert_missing_value(w, v[c]);
                else
                    readstat_insert_double_value(w, v[c], sqlite3_column_double(r.st, c));
            }
        }
        readstat_end_row(w);
    }
    /* Ending the writing can still send bytes through write_bytes, so it comes before the close. */
    readstat_end_writing(w);
    readstat_writer_free(w);
    close(fd);
    return 0;
}
