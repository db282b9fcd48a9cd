/* Peer for bench/xlsx.sh: ROWS x 10 cells (4 integers, 4 floats, 2 short
 * texts) written by libxlsxwriter in its constant-memory mode.
 * Usage: peer_xlsx FILE ROWS */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long rows = atol(argv[2]);
    /* In this mode libxlsxwriter keeps only the current row in memory and writes it out when a
       later one starts, so cells must come in row order. */
    lxw_workbook_options opt = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook* wb = workbook_new_opt(argv[1], &opt);
    lxw_worksheet* ws = workbook_add_worksheet(wb, NULL);
    char text[64];
    for (int c = 0; c < 10; ++c) {
        snprintf(text, sizeof text, "C%d", c);
        worksheet_write_string(ws, 0, (lxw_col_t)c, text, NULL);
    }
    /* Row 0 holds the titles, so data row r goes to sheet row r + 1. For r = 2 the integers are 20
       to 23 and the floats 4.5 to 7.5. */
    for (long r = 0; r < rows; ++r) {
        for (int k = 0; k < 4; ++k)
            worksheet_write_number(ws, (lxw_row_t)(r + 1), (lxw_col_t)k, (double)(r * 10 + k),
                                   NULL);
        for (int k = 4; k < 8; ++k)
            worksheet_write_number(ws, (lxw_row_t)(r + 1), (lxw_col_t)k, r * 0.25 + k, NULL);
        for (int k = 8; k < 10; ++k) {
            snprintf(text, sizeof text, "text %d row %ld", k, r);
            worksheet_write_string(ws, (lxw_row_t)(r + 1), (lxw_col_t)k, text, NULL);
        }
    }
    /* The workbook is put together and saved here, so a failure to write the file shows up in this
       result. */
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
