/* Peer for bench/dbf_spss.sh: the same table as bench_dbf_spss (ROWS x 10
 * columns) written with shapelib's DBF writer. Usage: peer_dbf FILE ROWS */
#include <shapefil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long rows = atol(argv[2]);
    /* UTF-8 (language driver 0xF0), as the plain command writes DBF tables */
    DBFHandle h = DBFCreateEx(argv[1], "LDID/240");
    if (!h) return 1;
    /* The order of these calls fixes the field numbers 0 to 9 that the writes below use. */
    DBFAddField(h, "ID", FTInteger, 11, 0);
    DBFAddField(h, "Qty", FTInteger, 11, 0);
    DBFAddField(h, "Price", FTDouble, 20, 2);
    DBFAddField(h, "Amount", FTDouble, 20, 2);
    DBFAddNativeFieldType(h, "Born", 'D', 8, 0);
    DBFAddField(h, "Name", FTString, 12, 0);
    DBFAddField(h, "City", FTString, 12, 0);
    DBFAddField(h, "Code", FTString, 12, 0);
    DBFAddField(h, "Note", FTString, 12, 0);
    DBFAddNativeFieldType(h, "Active", 'L', 1, 0);
    char buf[64];
    for (long i = 0; i < rows; ++i) {
        /* Records are numbered by int in shapelib, and a new one is added at the end of the table,
           so the rows go out in rising order from 0. */
        int r = (int)i;
        DBFWriteIntegerAttribute(h, r, 0, r);
        DBFWriteIntegerAttribute(h, r, 1, r % 1000);
        DBFWriteDoubleAttribute(h, r, 2, (i % 10000) / 100.0);
        DBFWriteDoubleAttribute(h, r, 3, i * 0.25);
        /* 2000-01-01 plus i % 10000 days, as the driver writes it */
        long d = i % 10000;
        int y = 2000, m = 1;
        static const int ml[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        /* Takes whole years off d, then whole months. For i = 400, d loses the 366 days of 2000
           and is 34 in 2001, then loses January's 31 and is 3 with m = 1, which prints as
           20010204. */
        for (;;) {
            int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            int dy = 365 + leap;
            if (d >= dy) {
                d -= dy;
                ++y;
                continue;
            }
            /* d is now less than the length of year y, so the break comes before m reaches 12. */
            for (m = 0; m < 12; ++m) {
                int l = ml[m] + (m == 1 && leap);
                if (d < l) break;
                d -= l;
            }
            break;
        }
        /* m and d count from 0 here, hence the + 1 on both. */
        snprintf(buf, sizeof buf, "%04d%02d%02d", y, m + 1, (int)d + 1);
        /* The date field was added by its native type, so its eight characters are written as they
           are. */
        DBFWriteAttributeDirectly(h, r, 4, buf);
        snprintf(buf, sizeof buf, "Name %ld", i);
        DBFWriteStringAttribute(h, r, 5, buf);
        snprintf(buf, sizeof buf, "City %ld", i % 97);
        DBFWriteStringAttribute(h, r, 6, buf);
        /* Padding to eight digits keeps the codes equally long: i = 42 gives C00000042. */
        snprintf(buf, sizeof buf, "C%08ld", i);
        DBFWriteStringAttribute(h, r, 7, buf);
        DBFWriteStringAttribute(h, r, 8, (i % 3) ? "note" : "");
        DBFWriteLogicalAttribute(h, r, 9, (i % 2) ? 'T' : 'F');
    }
    /* Closing writes out what shapelib still buffers, the last record and the header included. */
    DBFClose(h);
    return 0;
}
