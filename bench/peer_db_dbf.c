/* Peer of bench/all.sh: the rows of a SQLite query written by shapelib's DBF
 * writer, UTF-8 (language driver 0xF0); integers N(11,0), floats N(20,2),
 * dates D, texts C of their declared length. Usage: peer_db_dbf DB SQL FILE */
#include "peer_db.h"
#include <shapefil.h>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    peer_rows r;
    peer_open(&r, argv[1], argv[2]);
    DBFHandle h = DBFCreateEx(argv[3], "LDID/240");
    if (!h) return 1;
    for (int c = 0; c < r.cols; ++c) {
        const char* name = sqlite3_column_name(r.st, c);
        switch (r.kind[c]) {
        case PK_INT: DBFAddField(h, name, FTInteger, 11, 0); break;
        case PK_REAL: DBFAddField(h, name, FTDouble, 20, 2); break;
        case PK_DATE: DBFAddNativeFieldType(h, name, 'D', 8, 0); break;
        default: DBFAddField(h, name, FTString, r.width[c] > 254 ? 254 : r.width[c], 0);
        }
    }
    int row = 0;
    char buf[16];
    while (peer_next(&r)) {
        for (int c = 0; c < r.cols; ++c) {
            int y, m, d;
            if (sqlite3_column_type(r.st, c) == SQLITE_NULL) {
                DBFWriteNULLAttribute(h, row, c);
                continue;
            }
            switch (r.kind[c]) {
            case PK_INT: DBFWriteIntegerAttribute(h, row, c, sqlite3_column_int(r.st, c)); break;
            case PK_REAL: DBFWriteDoubleAttribute(h, row, c, sqlite3_column_double(r.st, c)); break;
            case PK_DATE:
                if (peer_ymd(peer_text(&r, c), &y, &m, &d)) {
                    snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
                    DBFWriteAttributeDirectly(h, row, c, buf);
                } else {
                    DBFWriteNULLAttribute(h, row, c);
                }
                break;
            default: DBFWriteStringAttribute(h, row, c, peer_text(&r, c));
            }
        }
        ++row;
    }
    DBFClose(h);
    return 0;
}
