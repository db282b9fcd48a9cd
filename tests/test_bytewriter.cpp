// The buffered byte writer's encoders against Qt's own, across buffer sizes
// that split texts at every point.
#include <QVExport/writers/QVXByteWriter.h>

#include <QBuffer>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <limits>

using namespace QVX;

namespace {

// All texts go through one writer, so a text can begin at a spot where the buffer is already
// partly filled. Flush has to come before the return, since bytes still held in the writer have
// not reached the device.
QByteArray Encode(const std::vector<QString>& texts, TByteEncoding e, size_t capacity) {
    QByteArray bytes;
    QBuffer dev(&bytes);
    dev.open(QIODevice::WriteOnly);
    TQVXByteWriter w(capacity);
    w.SetDevice(&dev);
    for (const QString& t : texts) w.PutText(t, e);
    w.Flush();
    return bytes;
}

} // namespace

TEST(ByteWriter, Utf8AndLatin1EqualQtsEncodersAtEveryBufferSize) {
    // One code point outside the basic plane: two UTF-16 units, four UTF-8 bytes.
    const QString astral = QString::fromUcs4(U"\U0001F600", 1);
    const std::vector<QString> texts = {
        QStringLiteral("plain ascii"),
        QString::fromUtf8("ä at the start"),
        QString::fromUtf8("ends with é"),
        QString::fromUtf8("mixed € and ✓ and ") + astral + QStringLiteral(" then ascii again"),
        QString(),
        QString(100, u'x') + QString::fromUtf8("ß") + QString(37, u'y'),
        astral + astral,
        QStringLiteral("a"),
    };
    QString all;
    for (const QString& t : texts) all += t;
    // The expected bytes come from the joined texts, so a boundary between two PutText calls must
    // leave no trace in the output.
    const QByteArray utf8 = all.toUtf8();
    QByteArray latin1;
    // Latin-1 here means the low byte of each UTF-16 unit, not '?' for what does not fit: U+20AC
    // gives 0xAC, and a surrogate pair gives two bytes.
    for (QChar c : all) latin1.append(char(c.unicode() & 0xFF));
    for (size_t cap : {16, 17, 19, 23, 64, 4096}) {
        EXPECT_EQ(Encode(texts, TByteEncoding::Utf8, cap), utf8) << cap;
        EXPECT_EQ(Encode(texts, TByteEncoding::Latin1, cap), latin1) << cap;
    }
    // Windows-1252: ASCII as it is, the rest through the code page, '?' where
    // it has no byte (one for a surrogate pair).
    const std::vector<QString> ansi = {QString::fromUtf8("Größe €5 – ok"), QStringLiteral("plain"),
                                       QString::fromUtf8("✓") + astral + QStringLiteral("x")};
    // The literals are split because a hex escape would swallow a following 'e' or '5' as another
    // digit.
    for (size_t cap : {16, 17, 4096})
        EXPECT_EQ(Encode(ansi, TByteEncoding::Ansi, cap), QByteArray("Gr\xF6\xDF"
                                                                     "e \x80"
                                                                     "5 \x96 okplain??x"))
            << cap;
    // A lone surrogate is written as U+FFFD.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(Encode({lone}, TByteEncoding::Utf8, 16), QByteArray("a\xEF\xBF\xBD"
                                                                  "b"));
}

TEST(ByteWriter, IntegersAsTheirDecimalText) {
    // The smallest qint64 has no positive counterpart, so negating it first would overflow. Its 20
    // characters also exceed the 16-byte buffer.
    const qint64 values[] = {0,
                             7,
                             -1,
                             1234567890123,
                             std::numeric_limits<qint64>::min(),
                             std::numeric_limits<qint64>::max()};
    for (TByteEncoding e : {TByteEncoding::Utf16LE, TByteEncoding::Utf8, TByteEncoding::Ansi,
                            TByteEncoding::Latin1}) {
        for (size_t capacity : {size_t(16), size_t(4096)}) {
            QByteArray bytes;
            QBuffer dev(&bytes);
            dev.open(QIODevice::WriteOnly);
            TQVXByteWriter w(capacity);
            w.SetDevice(&dev);
            QString expected, appended;
            for (qint64 v : values) {
                w.PutInt(v, e);
                w.PutText(u";", e);
                expected += QString::number(v) + u';';
                AppendInt(appended, v);
                appended += u';';
            }
            w.Flush();
            // PutInt is held against PutText of the same digits, which covers all four encodings
            // with one expected string.
            EXPECT_EQ(bytes, Encode({expected}, e, 4096)) << int(e) << ' ' << capacity;
            EXPECT_EQ(appended, expected);
        }
    }
}
