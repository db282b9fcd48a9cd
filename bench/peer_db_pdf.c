/* Peer of bench/all.sh: the rows of a SQLite query drawn by libharu as the
 * plain command draws its PDF table: a title row of the column names, A4
 * (the C locale's paper), 15 mm margins, the columns sharing the width,
 * Helvetica 8 pt, row and column rules, compressed streams.
 * Usage: peer_db_pdf DB SQL FILE */
#include "peer_db.h"
#include <hpdf.h>

static void err(HPDF_STATUS e, HPDF_STATUS d, void* u) {
    (void)u;
    fprintf(stderr, "libharu error %04X %u\n", (unsigned)e, (unsigned)d);
    exit(1);
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    peer_rows r;
    peer_open(&r, argv[1], argv[2]);
    HPDF_Doc pdf = HPDF_New(err, NULL);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    HPDF_Page page = NULL;
    const float W = 595.28f, H = 841.89f, M = 42.52f, colW = (W - 2 * M) / r.cols;
    float y = H;
    for (int title = 1; title || peer_next(&r); title = 0) {
        if (!page || y - 20 < M) {
            page = HPDF_AddPage(pdf);
            HPDF_Page_SetWidth(page, W);
            HPDF_Page_SetHeight(page, H);
            HPDF_Page_SetLineWidth(page, 1);
            HPDF_Page_SetRGBStroke(page, 0.753f, 0.753f, 0.753f);
            y = H - M;
        }
        for (int k = 0; k < r.cols; ++k) {
            const char* text = title ? sqlite3_column_name(r.st, k) : peer_text(&r, k);
            const float x = M + k * colW;
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, 8);
            HPDF_Page_TextOut(page, x + 2, y - 12.4f, text);
            HPDF_Page_EndText(page);
            HPDF_Page_MoveTo(page, x, y - 20);
            HPDF_Page_LineTo(page, x, y);
            HPDF_Page_Stroke(page);
        }
        HPDF_Page_MoveTo(page, M + r.cols * colW, y - 20);
        HPDF_Page_LineTo(page, M + r.cols * colW, y);
        HPDF_Page_MoveTo(page, M, y - 20);
        HPDF_Page_LineTo(page, W - M, y - 20);
        HPDF_Page_Stroke(page);
        y -= 20;
    }
    HPDF_SaveToFile(pdf, argv[3]);
    HPDF_Free(pdf);
    return 0;
}
