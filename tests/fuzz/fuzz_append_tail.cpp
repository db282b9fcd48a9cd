// libFuzzer target: appending to a text, SQL or XML file whose bytes are
// arbitrary. The run either completes, keeping the old contents in front of
// the new rows, or fails with one of the system's exceptions and leaves the
// old file as it was.
//
// The first input byte picks the writer and its settings. With its top bit
// set, the old file is a real export of that writer with the rest of the
// input laid over it as (position, value) pairs, so the fuzzer also reaches
// files that nearly append.
#include "FuzzUtil.h"
#include <QVExport/core/QVXProperties.h>
#include <QVExport/writers/QVXRegistry.h>

#include <map>

namespace {

struct TSetup {
    QVX::TTableTypeExport Type;
    QVX::TCharacterSet Charset;
    int Variant; // XML: format; text: fixed, Ctrl-Z; SQL: none
};

TSetup Pick(uint8_t b) {
    static const QVX::TTableTypeExport types[] = {QVX::teText, QVX::teSQL, QVX::teXML, QVX::teXML};
    static const QVX::TCharacterSet sets[] = {QVX::csUTF8, QVX::csANSI_WINDOWS, QVX::csUnicode,
                                              QVX::csEBCDIC};
    return {types[b & 3], sets[(b >> 2) & 3], (b >> 4) & 7};
}

std::unique_ptr<QVX::TQVExportBaseComponent> Writer(const TSetup& s) {
    std::unique_ptr<QVX::TQVExportBaseComponent> w(QVX::CreateExportComponent(s.Type));
    if (!w) return w;
    w->CharacterSet = s.Charset;
    switch (s.Type) {
    case QVX::teXML: {
        static const char* const formats[] = {"xmlIE",      "xmlIECompact", "xmlClientDataset",
                                              "xmlElement", "xmlMSSQL",     "xmlADO"};
        QVX::SetPublishedProperty(*w, QStringLiteral("Format"),
                                  QString::fromLatin1(formats[s.Variant % 6]));
        break;
    }
    case QVX::teText:
        w->Fixed = s.Variant & 1;
        QVX::SetPublishedProperty(*w, QStringLiteral("AddCtrlZ"),
                                  (s.Variant & 2) ? QStringLiteral("true")
                                                  : QStringLiteral("false"));
        break;
    default:
        break;
    }
    return w;
}

const char* Ext(QVX::TTableTypeExport t) {
    return t == QVX::teXML ? "xml" : t == QVX::teSQL ? "sql" : "txt";
}

// A new file of the writer with these settings, made once.
QByteArray Export(const TSetup& s) {
    static std::map<int, QByteArray> made;
    const int key = int(s.Type) * 1000 + int(s.Charset) * 10 + s.Variant;
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    const QString f = QVXFuzz::TempFile(QStringLiteral("seed.") + QLatin1String(Ext(s.Type)));
    auto w = Writer(s);
    QVXTest::TSampleTable t = QVXFuzz::SmallTable();
    t.Rows.resize(1);
    if (!w || !QVXFuzz::RunExport(*w, t, f, false)) QVXFuzz::Fail("a new export fails");
    QByteArray b = QVXFuzz::ReadFile(f);
    QFile::remove(f);
    return made[key] = b;
}

// Bytes that an append keeps in front of its rows: everything of a text or
// SQL file; of an XML file (8-bit encodings) what comes before the closing
// tags, of which there are at most two.
QByteArray KeptPrefix(const TSetup& s, const QByteArray& old) {
    if (s.Type != QVX::teXML) return old;
    if (s.Charset == QVX::csUnicode || s.Charset == QVX::csEBCDIC) return {};
    const qsizetype last = old.lastIndexOf('<');
    if (last <= 0) return {};
    const qsizetype before = old.lastIndexOf('<', last - 1);
    return before < 0 ? QByteArray() : old.left(before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QVXFuzz::EnsureApp();
    if (Size == 0 || Size > (1 << 20)) return 0;
    QVXFuzz::TCleanFolder clean;
    const TSetup s = Pick(Data[0]);
    QByteArray old;
    if (Data[0] & 0x80) {
        old = Export(s);
        for (size_t i = 1; i + 1 < Size; i += 2) {
            const size_t pos = Data[i] % size_t(old.size());
            old[qsizetype(pos)] = char(Data[i + 1]);
        }
        if (Size % 3 == 0) old.truncate(qsizetype(Data[Size - 1]) % (old.size() + 1));
    } else {
        old = QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    }
    const QString file = QVXFuzz::TempFile(QStringLiteral("old.") + QLatin1String(Ext(s.Type)));
    QVXFuzz::WriteFile(file, old);

    auto w = Writer(s);
    if (!w) return 0;
    const bool done = QVXFuzz::RunExport(*w, QVXFuzz::SmallTable(), file, true);
    const QByteArray now = QVXFuzz::ReadFile(file);
    if (!done) {
        if (now != old) QVXFuzz::Fail("a failed append changed the file", now.toHex());
        return 0;
    }
    if (!now.startsWith(KeptPrefix(s, old)))
        QVXFuzz::Fail("an append lost the old contents", now.left(400).toHex());
    if (!old.isEmpty() && now.size() <= KeptPrefix(s, old).size())
        QVXFuzz::Fail("an append wrote no rows", now.toHex());
    return 0;
}
