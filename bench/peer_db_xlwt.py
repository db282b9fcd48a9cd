# Peer of bench/all.sh: the rows of a SQLite query written by xlwt as a BIFF8
# workbook, a title row of the column names, dates as dates.
# Usage: python3 peer_db_xlwt.py DB SQL FILE
import datetime
import sqlite3
import sys

import xlwt

db, sql, out = sys.argv[1:4]
cur = sqlite3.connect(db).execute(sql)
names = [d[0] for d in cur.description]
decl = {}
for row in sqlite3.connect(db).execute("SELECT name, type FROM pragma_table_info('t')"):
    decl[row[0]] = row[1].upper()
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('t')
ds = xlwt.easyxf(num_format_str='yyyy-mm-dd')
dates = [k for k, n in enumerate(names) if 'DATE' in decl.get(n, '')]
for k, n in enumerate(names):
    ws.write(0, k, n)
for r, values in enumerate(cur, 1):
    for k, v in enumerate(values):
        if v is None:
            continue
        if k in dates:
            ws.write(r, k, datetime.date.fromisoformat(v[:10]), ds)
        else:
            ws.write(r, k, v)
wb.save(out)
