/* The same table as bench_pdf (ROWS x 8 columns, titles, row and column
   lines, Helvetica 8 pt, compressed streams) drawn with libharu, on the page
   the plain command fits it to: A4 (the C locale's paper), 15 mm margins, the
   columns sharing the width between them. */
#include <hpdf.h>
#include <stdio.h>
#include <stdlib.h>

/* libharu calls this on an error. It ends the process, which is why main doesn't test the results
   of its calls. */
static void err(HPDF_STATUS e, HPDF_STATUS d, void* u) {
    (void)u;
    fprintf(stderr, "libharu error %04X %u\n", (unsigned)e, (unsigned)d);
    exit(1);
}

int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "peer.pdf";
    const int rows = argc > 2 ? atoi(argv[2]) : 100000;
    HPDF_Doc pdf = HPDF_New(err, NULL);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    HPDF_Page page = NULL;
    /* Sizes are in points. The eight columns share 595.28 - 2 * 42.52 = 510.24, so each is 63.78
       wide. */
    const float W = 595.28f, H = 841.89f, M = 42.52f, colW = (W - 2 * M) / 8;
    float y = H;
    char buf[64];
    /* Row -1 is the title row; it is drawn once, on the first page only. */
    for (int r = -1; r < rows; ++r) {
        /* Rows are 20 points high and y is the top of the next one. Starting at 799.37, 37 rows
           fit before y - 20 falls below the bottom margin. A new page starts with default graphics
           state, so line width and colour are set again. */
        if (!page || y - 20 < M) {
            page = HPDF_AddPage(pdf);
            HPDF_Page_SetWidth(page, W);
            HPDF_Page_SetHeight(page, H);
            HPDF_Page_SetLineWidth(page, 1);
            HPDF_Page_SetRGBStroke(page, 0.753f, 0.753f, 0.753f);
            y = H - M;
        }
        for (int k = 0; k < 8; ++k) {
            if (r < 0)
                snprintf(buf, sizeof buf, "C%d", k);
            else
                switch (k % 4) {
                case 0:
                    /* Cells are numbered across the table: row 2, column 4 holds 2 * 8 + 4 = 20. */
                    snprintf(buf, sizeof buf, "%d", r * 8 + k);
                    break;
                case 1:
                    snprintf(buf, sizeof buf, "Name %d", r);
                    break;
                case 2:
                    snprintf(buf, sizeof buf, "%g", r * 0.25 + k);
                    break;
                default:
                    snprintf(buf, sizeof buf, "Item-%d-%d", k, r % 1000);
                    break;
                }
            const float x = M + k * colW;
            /* PDF allows no path drawing inside a text object, so the text is ended before the
               rule is begun. */
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, 8);
            HPDF_Page_TextOut(page, x + 2, y - 12.4f, buf);
            HPDF_Page_EndText(page);
            /* Each cell draws only its left rule; the table's right edge and the line under the
               row follow after the loop. */
            HPDF_Page_MoveTo(page, x, y - 20);
            HPDF_Page_LineTo(page, x, y);
            HPDF_Page_Stroke(page);
        }
        HPDF_Page_MoveTo(page, M + 8 * colW, y - 20);
        HPDF_Page_LineTo(page, M + 8 * colW, y);
        HPDF_Page_MoveTo(page, M, y - 20);
        HPDF_Page_LineTo(page, W - M, y - 20);
        HPDF_Page_Stroke(page);
        y -= 20;
    }
    HPDF_SaveToFile(pdf, out);
    HPDF_Free(pdf);
    return 0;
}
