// Reading files of the exporter back with Python's readers, as rows of JSON
// values.
#pragma once

#include "TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace QVXTest {

// argv: kind (csv, xlsx, json), file. Prints the rows as JSON: CSV as
// texts, XLSX cells as openpyxl gives them (numbers as numbers, dates in ISO
// form), JSON as it stands.
inline const char* kFrontReader = R"PY(
import sys, json, csv, datetime
kind, path = sys.argv[1], sys.argv[2]
if kind == 'csv':
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
elif kind == 'xlsx':
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[0]
    def conv(v):
        if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            return v.isoformat()
        return v
    rows = [[conv(c) for c in r] for r in ws.iter_rows(values_only=True)]
else:
    with open(path, encoding='utf-8') as f:
        rows = json.load(f)
print(json.dumps(rows))
)PY";

// The texts of a row.
inline QStringList Texts(const QJsonValue& Row) {
    QStringList r;
    for (const QJsonValue& v : Row.toArray()) r << v.toString();
    return r;
}

// The rows of a file as its reader gives them; an error text in Err.
inline QJsonValue ReadBack(const QString& kind, const QString& file, QString* Err = nullptr) {
    const TRunResult r = Python(QString::fromLatin1(kFrontReader), {kind, file});
    if (r.ExitCode != 0) {
        if (Err) *Err = QString::fromUtf8(r.Err);
        return {};
    }
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(r.Out, &e);
    if (e.error != QJsonParseError::NoError && Err) *Err = e.errorString();
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

} // namespace QVXTest
