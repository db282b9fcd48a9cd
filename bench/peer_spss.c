/* Peer for bench/dbf_spss.sh: the same table as bench_dbf_spss (ROWS x 10
 * columns) written as a row-compressed SPSS system file with ReadStat.
 * Usage: peer_spss FILE ROWS */
#include <fcntl.h>
#include <readstat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* Receives the file's bytes from ReadStat. ctx is the address of the descriptor passed to
   readstat_begin_writing_sav. */
static ssize_t write_bytes(const void* data, size_t len, void* ctx) {
    return write(*(int*)ctx, data, len);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long rows = atol(argv[2]);
    int fd = open(argv[1], O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return 1;
    readstat_writer_t* w = readstat_writer_init();
    readstat_set_data_writer(w, &write_bytes);
    readstat_writer_set_compression(w, READSTAT_COMPRESS_ROWS);
    readstat_variable_t* v[10];
    /* The order of these calls is the column order, and the handles in v are what the row loop
       uses to address the cells. Numbers are doubles with a display format; texts get a fixed
       storage width of 12 bytes. */
    v[0] = readstat_add_variable(w, "ID", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_format(v[0], "F11.0");
    v[1] = readstat_add_variable(w, "QTY", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_format(v[1], "F11.0");
    v[2] = readstat_add_variable(w, "PRICE", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_format(v[2], "F8.2");
    v[3] = readstat_add_variable(w, "AMOUNT", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_format(v[3], "F8.2");
    v[4] = readstat_add_variable(w, "BORN", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_format(v[4], "DATE11");
    v[5] = readstat_add_variable(w, "NAME", READSTAT_TYPE_STRING, 12);
    v[6] = readstat_add_variable(w, "CITY", READSTAT_TYPE_STRING, 12);
    v[7] = readstat_add_variable(w, "CODE", READSTAT_TYPE_STRING, 12);
    v[8] = readstat_add_variable(w, "NOTE", READSTAT_TYPE_STRING, 12);
    v[9] = readstat_add_variable(w, "ACTIVE", READSTAT_TYPE_DOUBLE, 0);
    /* The labels repeat the names, read back from ReadStat so that they are spelled in one place. */
    for (int i = 0; i < 10; ++i)
        readstat_variable_set_label(v[i], readstat_variable_get_name(v[i]));
    /* The row count is declared here, before any row, so the loop below must write exactly that
       many. Variables can't be added afterwards. */
    if (readstat_begin_writing_sav(w, &fd, rows) != READSTAT_OK) return 1;
    char buf[64];
    /* seconds from 1582-10-14 to 2000-01-01 */
    const double base = 13166668800.0;
    for (long i = 0; i < rows; ++i) {
        /* Every row is opened, filled in all ten variables and closed by readstat_end_row, which
           passes it on to the compressor. */
        readstat_begin_row(w);
        readstat_insert_double_value(w, v[0], (double)i);
        readstat_insert_double_value(w, v[1], (double)(i % 1000));
        /* Runs from 0.00 to 99.99 and starts again after 10000 rows; i = 1234 gives 12.34. */
        readstat_insert_double_value(w, v[2], (i % 10000) / 100.0);
        readstat_insert_double_value(w, v[3], i * 0.25);
        readstat_insert_double_value(w, v[4], base + (double)(i % 10000) * 86400.0);
        snprintf(buf, sizeof buf, "Name %ld", i);
        readstat_insert_string_value(w, v[5], buf);
        snprintf(buf, sizeof buf, "City %ld", i % 97);
        readstat_insert_string_value(w, v[6], buf);
        /* buf is reused for the next text as soon as the insert returns, so the insert must come
           directly after its snprintf. */
        snprintf(buf, sizeof buf, "C%08ld", i);
        readstat_insert_string_value(w, v[7], buf);
        /* Rows 0, 3, 6 and so on get an empty text. */
        readstat_insert_string_value(w, v[8], (i % 3) ? "note" : "");
        /* The flag is stored as the number 0 or 1, as the format has no logical type. */
        readstat_insert_double_value(w, v[9], (double)(i % 2));
        readstat_end_row(w);
    }
    /* Finishes the file through write_bytes, so fd is closed only after it. */
    readstat_end_writing(w);
    readstat_writer_free(w);
    close(fd);
    return 0;
}
