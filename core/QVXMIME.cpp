/*
 * Codes and decodes Base64 and translates single bytes to EBCDIC. Both lookup tables are computed
 * at compile time, so the functions keep no state between calls.
 */
#include <QVExport/core/QVXMIME.h>

#include <array>

namespace QVX {

namespace {

constexpr char kCodes64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> t{};
    // -1 marks bytes outside the alphabet; 0 could not, being the value of "A".
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[uchar(kCodes64[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto kDecode64 = MakeDecodeTable();

// EBCDIC of the characters 32..126.
constexpr uchar kPrintable[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, // space ! " # $ % & '
    0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61, // ( ) * + , - . /
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, // 0..7
    0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, // 8 9 : ; < = > ?
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, // @ A..G
    0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, // H..O
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, // P..W
    0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D, // X Y Z [ \ ] ^ _
    0x7D, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, // ` a..g
    0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, // h..o
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, // p..w
    0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1,       // x y z { | } ~
};

constexpr std::array<uchar, 256> MakeEbcdicTable() {
    std::array<uchar, 256> t{};
    // The second loop overwrites 32..126, so 0x4B remains for 127..255.
    for (int i = 0; i < 256; ++i) t[i] = i < 32 ? uchar(i) : uchar(0x4B);
    for (int i = 0; i < 95; ++i) t[32 + i] = kPrintable[i];
    return t;
}
constexpr auto kEbcdic = MakeEbcdicTable();

} // namespace

QByteArray Encode64(const QByteArray& S) {
    return S.toBase64(QByteArray::Base64Encoding);
}

QByteArray Decode64(const QByteArray& S) {
    QByteArray r;
    if (S.size() < 4) return r;
    r.reserve(S.size() / 4 * 3 + 3);
    // Holds the bits read but not yet written; count says how many. "TWE=" gives 19 and 22, 12
    // bits, of which the top 8 are 0x4D "M" and 4 stay; then 4 makes 10 bits, giving 0x61 "a". The
    // 2 bits left at the end are dropped.
    quint32 bits = 0;
    int count = 0;
    for (char ch : S) {
        const int v = kDecode64[uchar(ch)];
        if (v < 0) continue;
        bits = (bits << 6) | quint32(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            r.append(char((bits >> count) & 0xFF));
            bits &= (1u << count) - 1;
        }
    }
    return r;
}

uchar ASCII2EBCDIC(uchar b) {
    return kEbcdic[b];
}

} // namespace QVX
