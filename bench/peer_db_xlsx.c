/* Peer of bench/all.sh: the rows of a SQLite query written by libxlsxwriter
 * in its constant-memory mode, a title row of the column names, numbers as
 * numbers, dates as dates. Usage: peer_db_xlsx DB SQL FILE */
#include "peer_db.h"
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    peer_rows r;
    peer_open(&r, argv[1], argv[2]);
    lxw_workbook_options opt = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook* wb = workbook_new_opt(argv[3], &opt);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "t");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < r.cols; ++c)
        worksheet_write_string(ws, 0, (lxw_col_t)c, sqlite3_column_name(r.st, c), NULL);
    lxw_row_t row = 0;
    while (peer_next(&r)) {
        ++row;
        for (int c = 0; c < r.cols; ++c) {
            if (sqlite3_column_type(r.st, c) == SQLITE_NULL) continue;
            int y, m, d;
            switch (r.kind[c]) {
            case PK_INT:
            case PK_REAL:
                worksheet_write_number(ws, row, (lxw_col_t)c, sqlite3_column_double(r.st, c), NULL);
                break;
            case PK_DATE:
                if (peer_ymd(peer_text(&r, c), &y, &m, &d)) {
                    lxw_datetime dt = {y, m, d, 0, 0, 0};
                    worksheet_write_datetime(ws, row, (lxw_col_t)c, &dt, date);
                    break;
                }
                /* fall through */
            default:
                worksheet_write_string(ws, row, (lxw_col_t)c, peer_text(&r, c), NULL);
            }
        }
    }
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
