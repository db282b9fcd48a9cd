/*
 * Turns UTF-16 text into bytes of the chosen encoding through a buffer, and replaces files on disk
 * so that a target changes only when its new content is complete. Text collects in the writer's
 * buffer and leaves through Flush and WriteDirect to a device, which may be a TQVXSafeFile. That
 * file does not know what the writer still holds, so the order is Create, the writes, the writer's
 * Flush, then Commit or CommitTogether. Locks on the temporary files and a record beside the main
 * target let Recover tell living writers from ended ones. The output files ask one process-wide
 * set of fault counters before their main operations.
 */
#include <QVExport/writers/QVXByteWriter.h>

#include <QVExport/platform/Classes.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace QVX {

// Windows-1252 agrees with Unicode except in 0x80 to 0x9F, so only the characters it places there
// need the table. U+20AC gives 0x80, while the control character U+0080 has no byte here and gives
// '?'. The result alone does not tell a real '?' from a replacement; PutTextAny looks at the
// source character for that.
unsigned char UnicodeToAnsi(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (unsigned char)c;
    switch (c) {
    case 0x20AC:
        return 0x80;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x017D:
        return 0x8E;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return '?';
    }
}

void TQVXByteWriter::Flush() {
    if (FPos == 0) return;
    const size_t n = FPos;
    // Emptied before the write: if WriteDirect throws, a later Flush does not send the same bytes
    // again. Without a device the buffered bytes are dropped.
    FPos = 0;
    if (FDevice) WriteDirect(FBuf.data(), n);
}

// Bypasses the buffer, so whatever is buffered must have been flushed first or the bytes would
// arrive out of order. A device may take only part of the block; the loop offers the rest until n
// is 0.
void TQVXByteWriter::WriteDirect(const char* p, size_t n) {
    if (!FDevice) return;
    while (n > 0) {
        const qint64 w = FDevice->write(p, qint64(n));
        // Zero counts as a failure too, or a device that accepts nothing would keep the loop
        // running forever.
        if (w <= 0) {
            if (auto* f = qobject_cast<QFile*>(FDevice)) {
                // The message names the target the user knows, not the temporary file that is
                // really open.
                auto* safe = dynamic_cast<TQVXSafeFile*>(f);
                throw EWriteError(
                    QStringLiteral("Cannot write file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(safe ? safe->Target() : f->fileName()),
                             FDevice->errorString()));
            }
            throw EWriteError(QStringLiteral("Cannot write to the output: ") +
                              FDevice->errorString());
        }
        p += w;
        n -= size_t(w);
    }
}

QByteArray EncodedBytes(QStringView s, TByteEncoding e) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    // UTF-8 needs at most 3 bytes per UTF-16 unit and the other encodings at most 2, so the whole
    // text fits and reaches the device in the one Flush below. Ten units get 56 bytes.
    TQVXByteWriter w(size_t(s.size()) * 4 + 16);
    w.SetDevice(&device);
    w.PutText(s, e);
    w.Flush();
    return bytes;
}

void TQVXByteWriter::PutAsciiWide(const char* p, size_t n) {
    while (n > 0) {
        // One free byte cannot hold a unit. The capacity is at least 16, so after the flush k is
        // at least 1 and the loop advances; with 5 bytes free, k is 2 and the last byte stays
        // unused.
        if (FBuf.size() - FPos < 2) Flush();
        const size_t k = std::min(n, (FBuf.size() - FPos) / 2);
        char* o = FBuf.data() + FPos;
        for (size_t i = 0; i < k; ++i) {
            o[2 * i] = p[i];
            o[2 * i + 1] = 0;
        }
        FPos += 2 * k;
        p += k;
        n -= k;
    }
}

// The lead byte fixes the length and narrows the range of the second byte, which is where overlong
// forms, surrogates and values above U+10FFFF show. Bytes after the second need only the
// continuation pattern. For example, E0 80 80 fails because E0 demands at least A0 next.
bool TQVXByteWriter::IsValidUtf8(const char* p, size_t n) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    size_t i = 0;
    while (i < n) {
        const unsigned c = u[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned lo = 0x80, hi = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        // The length is compared first, so a sequence cut off at the end of p is rejected without
        // reading past it.
        if (n - i < len || u[i + 1] < lo || u[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((u[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// The general path behind PutText, for UTF-16 and for texts that are long, not pure ASCII or too
// big for the free space. Each case flushes as needed, so text of any length passes through a
// buffer of any capacity.
void TQVXByteWriter::PutTextAny(QStringView s, TByteEncoding e) {
    const qsizetype len = s.size();
    if (len == 0) return;
    const char16_t* src = reinterpret_cast<const char16_t*>(s.utf16());
    switch (e) {
    case TByteEncoding::Utf16LE: {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // The units already have the wanted byte order in memory, so they are copied as one block.
        Put(reinterpret_cast<const char*>(src), size_t(len) * 2);
#else
        for (qsizetype i = 0; i < len; ++i) {
            Put(char(src[i] & 0xFF));
            Put(char(src[i] >> 8));
        }
#endif
        return;
    }
    case TByteEncoding::Utf8: {
        qsizetype i = 0;
        // Short ASCII texts (most cells and markup) straight into the buffer.
        if (size_t(len) <= FBuf.size() - FPos) {
            char* out = FBuf.data() + FPos;
#ifdef __SSE2__
            // Eight units at a time while they are all ASCII.
            const __m128i high = _mm_set1_epi16(short(0xFF80));
            while (i + 8 <= len) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                if (_mm_movemask_epi8(
                        _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
                    break;
                // The units are below 0x80 here, so narrowing them to bytes loses nothing. Only
                // the low half, 8 bytes, is stored, which i + 8 <= len keeps inside the space
                // checked above.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
                i += 8;
            }
#endif
            while (i < len && src[i] < 0x80) {
                out[i] = char(src[i]);
                ++i;
            }
            FPos += size_t(i);
            if (i == len) return;
        }
        // Encode in chunks that fit the buffer (4 bytes per unit at most).
        while (i < len) {
            // Counted in source units, not bytes: 7 free bytes give room 1 and cause a flush. With
            // the smallest capacity of 16, room is then 4, so there is always progress.
            qsizetype room = qsizetype(FBuf.size() - FPos) / 4;
            if (room < 2) {
                Flush();
                room = qsizetype(FBuf.size() / 4);
            }
            // A surrogate pair may straddle end. The pair test below looks ahead up to len, not
            // end, so the pair stays whole and i ends one past end; its 4 bytes fit the allowance
            // of its first unit.
            const qsizetype end = std::min(len, i + room);
            unsigned char* out = reinterpret_cast<unsigned char*>(FBuf.data() + FPos);
            unsigned char* const start = out;
            for (; i < end; ++i) {
                // Runs of ASCII four units at a time.
                while (i + 4 <= end) {
                    uint64_t w;
                    std::memcpy(&w, src + i, 8);
                    // A set bit in the mask means that one of the four units is 0x80 or above; the
                    // single-unit code below then takes over.
                    if (w & 0xFF80FF80FF80FF80ull) break;
                    out[0] = (unsigned char)src[i];
                    out[1] = (unsigned char)src[i + 1];
                    out[2] = (unsigned char)src[i + 2];
                    out[3] = (unsigned char)src[i + 3];
                    out += 4;
                    i += 4;
                }
                // The ASCII run may have used up the chunk, and src[i] could then lie beyond the
                // text.
                if (i >= end) break;
                const char16_t c = src[i];
                if (c < 0x80) {
                    *out++ = (unsigned char)c;
                } else if (c < 0x800) {
                    *out++ = (unsigned char)(0xC0 | (c >> 6));
                    *out++ = (unsigned char)(0x80 | (c & 0x3F));
                } else if (QChar::isHighSurrogate(c) && i + 1 < len &&
                           QChar::isLowSurrogate(src[i + 1])) {
                    // D83D DE00 combine to U+1F600, written as F0 9F 98 80. The extra ++i skips
                    // the low half, the loop's own ++i the high one.
                    const char32_t cp = QChar::surrogateToUcs4(c, src[i + 1]);
                    ++i;
                    *out++ = (unsigned char)(0xF0 | (cp >> 18));
                    *out++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
                    *out++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
                    *out++ = (unsigned char)(0x80 | (cp & 0x3F));
                } else {
                    // A lone surrogate becomes U+FFFD.
                    const char16_t u = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
                    *out++ = (unsigned char)(0xE0 | (u >> 12));
                    *out++ = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
                    *out++ = (unsigned char)(0x80 | (u & 0x3F));
                }
            }
            FPos += size_t(out - start);
        }
        return;
    }
    case TByteEncoding::Ansi:
    case TByteEncoding::Latin1: {
        qsizetype i = 0;
        while (i < len) {
            if (FPos == FBuf.size()) Flush();
            // Each step writes one byte and consumes at least one unit, so the free bytes are also
            // a bound for the units.
            const qsizetype end = std::min(len, i + qsizetype(FBuf.size() - FPos));
            char* out = FBuf.data() + FPos;
            char* const start = out;
            qsizetype k = i;
            if (e == TByteEncoding::Ansi) {
                for (; k < end; ++k) {
                    // A surrogate pair has no byte: one '?' for the character
                    // (low surrogates are lone units here and also give '?').
                    if (QChar::isHighSurrogate(src[k]) && k + 1 < len &&
                        QChar::isLowSurrogate(src[k + 1]))
                        ++k;
                    if (src[k] < 0x80) {
                        *out++ = char(src[k]);
                    } else {
                        const unsigned char b = UnicodeToAnsi(src[k]);
                        // A real '?' in the text is below 0x80 and takes the branch above, so only
                        // replacements are counted. A surrogate pair counts once.
                        if (b == '?') ++FReplaced;
                        *out++ = char(b);
                    }
                }
            } else {
                // Keeps the low byte whatever the character is: U+0141 comes out as 0x41, and
                // FReplaced does not change.
                for (; k < end; ++k) *out++ = char(src[k] & 0xFF);
            }
            // k, not end: a surrogate pair at the edge of the chunk moves k one past end, and its
            // low half must not be encoded again.
            i = k;
            FPos += size_t(out - start);
        }
        return;
    }
    }
}

// ---- fault injection -------------------------------------------------------

namespace {

// One set for the whole process, shared by the output files. Ops is a bit mask of TQVXFileOp
// values; the default 0 matches no operation, which is the disarmed state.
struct TFaults {
    int FailAt = 0;
    int Error = 0;
    bool Persist = false;
    unsigned Ops = 0;
    int Count = 0;
    bool Fired = false;
} Faults;

QString ErrorText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

QString Shown(const QString& name) {
    return QDir::toNativeSeparators(name);
}

} // namespace

void TQVXFaultInjection::Arm(int FailAt, int Error, bool Persist, unsigned Ops) {
    Faults = TFaults{FailAt, Error, Persist, Ops, 0, false};
}

void TQVXFaultInjection::Disarm() {
    Faults = TFaults{};
}

int TQVXFaultInjection::Operations() {
    return Faults.Count;
}

bool TQVXFaultInjection::Fired() {
    return Faults.Fired;
}

// After Arm(3, ENOSPC) the first two operations return 0 and the third returns ENOSPC. With
// Persist, later writes, flushes and resizes return it as well, without being counted; a rename is
// still counted and succeeds. FailAt 0 never matches, since Count is already 1 at the first
// comparison, so such a run only counts.
int TQVXFaultInjection::Check(TQVXFileOp Op) {
    if (!(Faults.Ops & unsigned(Op))) return 0;
    if (Faults.Fired && Faults.Persist && Op != TQVXFileOp::Rename) return Faults.Error;
    ++Faults.Count;
    if (Faults.Count != Faults.FailAt) return 0;
    Faults.Fired = true;
    return Faults.Error;
}

// ---- files written beside their target --------------------------------------

namespace {

// Syncs the folder of Path so that a rename in it survives a crash.
void SyncFolder(const QString& Path) {
    if (!TQVXSafeFile::SyncToDisk) return;
    const QByteArray dir = QFile::encodeName(QFileInfo(Path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Nothing is reported to the caller: the rename has already happened and cannot fail any more.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Common start of the names made beside a target: temporary files, the second names of old
// companions, and the commit record. Recover finds leftovers by it, so a new kind of name must
// keep this start.
QString TempPrefix(const QString& Target) {
    return Target + QStringLiteral(".qvx-");
}

// The record is itself written through a TQVXSafeFile, so its own temporary name,
// "<target>.qvx-commit.qvx-XXXXXX", also starts with TempPrefix(Target).
QString CommitRecordName(const QString& Target) {
    return Target + QStringLiteral(".qvx-commit");
}

// Whether no process holds the lock of a temporary file (its writer ended).
bool Abandoned(const QString& Path) {
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as in use, so it is left alone.
    if (fd < 0) return false;
    // The lock belongs to the open file and not to the process, so a writer in this same process
    // is noticed too. A lock gained here ends with the close below.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

// Switched off, it skips both the fdatasync in Sync and the folder sync after a rename; the flush
// and the rename still happen.
bool TQVXSafeFile::SyncToDisk = true;

TQVXSafeFile::TQVXSafeFile(const QString& Target) : FTarget(Target) {
    // A link is kept: the file it points to is replaced.
    const QFileInfo info(Target);
    if (info.isSymLink()) FTarget = info.symLinkTarget();
}

TQVXSafeFile::~TQVXSafeFile() {
    Cancel();
}

// Stores the text as the file's error string before throwing. The error number comes in as an
// argument, so calls made here cannot change it.
void TQVXSafeFile::Fail(const QString& What, int Error) {
    setErrorString(ErrorText(Error));
    throw EWriteError(
        QStringLiteral("Cannot write file \"%1\". %2%3")
            .arg(Shown(FTarget), What.isEmpty() ? QString() : What + u' ', ErrorText(Error)));
}

void TQVXSafeFile::Create(bool CopyTarget) {
    struct stat existing;
    if (::stat(QFile::encodeName(FTarget).constData(), &existing) == 0 &&
        !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        // A device or a pipe cannot be replaced: it is written as it is.
        setFileName(FTarget);
        if (!open(QIODevice::WriteOnly))
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(FTarget), errorString()));
        // From here on Sync only flushes, Rename only closes and Cancel removes nothing.
        // CopyTarget has no effect on this path.
        FDirect = true;
        return;
    }
    const QString prefix = TempPrefix(FTarget);
    for (int attempt = 0;; ++attempt) {
        QString name = prefix;
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
        setFileName(name);
        // NewOnly makes the open fail if the name exists, so two writers cannot get the same
        // temporary file.
        if (open(QIODevice::ReadWrite | QIODevice::NewOnly)) break;
        // Another file of that name: another name.
        if (attempt >= 100 || !QFileInfo::exists(name))
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(FTarget), errorString()));
    }
    // Set before anything below can throw, so that Cancel, called by the destructor, removes the
    // half-made file.
    FCreated = true;
    const int fd = handle();
    // The lock tells later runs that this file is in use (Recover).
    ::flock(fd, LOCK_EX | LOCK_NB);
    struct stat st;
    const QByteArray target = QFile::encodeName(FTarget);
    // The rename puts a new file in the target's place, so the old permissions must be carried
    // over by hand. A new target keeps the mode the open gave it.
    if (::stat(target.constData(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
        // Giving a file to another owner takes privileges, hence the attempt only as root; a
        // refusal is not an error.
        if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // The owner stays the writer's.
        }
    }
    if (!CopyTarget) return;

    const int src = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    // Copying needs an existing target: a missing one ends here with EFOpenError, while without
    // CopyTarget it is simply created by the rename.
    if (src < 0)
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(Shown(FTarget), ErrorText(errno)));
    // Closes the source on every way out, including the exceptions Fail throws.
    struct SrcCloser {
        int fd;
        ~SrcCloser() { ::close(fd); }
    } closer{src};
    struct stat ss;
    if (::fstat(src, &ss) != 0) Fail({}, errno);
    const qint64 size = ss.st_size;
    // Stands for the first piece; the loop asks again only once done is above 0. A 150 MiB target
    // copied in full 64 MiB chunks is thus three operations (64, 64 and 22 MiB), a cloned one is
    // one.
    if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Write)) Fail({}, e);
    // Blocks shared with the target where the file system clones them,
    // copied in the kernel otherwise, copied through a buffer at last.
    if (size > 0 && ::ioctl(fd, FICLONE, src) != 0) {
        qint64 done = 0;
        bool kernel = true;
        std::vector<char> buf;
        while (done < size) {
            if (done > 0)
                if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Write)) Fail({}, e);
            const size_t chunk = size_t(std::min<qint64>(size - done, qint64(1) << 26));
            ssize_t n = -1;
            if (kernel) {
                n = ::copy_file_range(src, nullptr, fd, nullptr, chunk, 0);
                // These errors mean that the kernel cannot copy between these two files. The
                // change to the 1 MiB buffer happens only before the first byte; other errors, or
                // the same ones later, end in Fail below, except EINTR, which repeats the piece.
                if (n < 0 && done == 0 &&
                    (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                     errno == EPERM)) {
                    kernel = false;
                    buf.resize(size_t(1) << 20);
                    continue;
                }
            } else {
                n = ::pread(src, buf.data(), std::min(chunk, buf.size()), off_t(done));
                if (n > 0) {
                    ssize_t w = 0;
                    // pwrite may take less than asked, so the rest is offered again at its own
                    // offset before done moves on.
                    while (w < n) {
                        const ssize_t k =
                            ::pwrite(fd, buf.data() + w, size_t(n - w), off_t(done + w));
                        if (k < 0) {
                            if (errno == EINTR) continue;
                            Fail({}, errno);
                        }
                        w += k;
                    }
                }
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail({}, errno);
            }
            if (n == 0) break; // the target got shorter meanwhile
            done += n;
        }
    }
    // copy_file_range moves the descriptor's position, but a clone or pwrite does not. The seek
    // puts it at the end in each case, so that the next write appends.
    if (!seek(size)) Fail({}, EIO);
}

// The file layer of Qt reports some failed writes without the system's
// reason ("Unknown error"): the error number of the call is kept instead.
qint64 TQVXSafeFile::writeData(const char* Data, qint64 Len) {
    if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Write)) {
        setErrorString(ErrorText(e));
        return -1;
    }
    // Cleared so that a number left by an earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    const qint64 n = QFile::writeData(Data, Len);
    if (n < 0 && errno != 0) setErrorString(ErrorText(errno));
    return n;
}

// Reports failure by returning false, unlike Sync and Commit, which throw; the caller has to test
// the result.
bool TQVXSafeFile::resize(qint64 Size) {
    if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Resize)) {
        setErrorString(ErrorText(e));
        return false;
    }
    errno = 0;
    const bool ok = QFile::resize(Size);
    if (!ok && errno != 0) setErrorString(ErrorText(errno));
    return ok;
}

void TQVXSafeFile::FlushBuffer() {
    // Neither created nor direct means not open yet, or already committed or cancelled: nothing to
    // hand over.
    if (!FCreated && !FDirect) return;
    if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Flush)) Fail({}, e);
    errno = 0;
    if (!flush()) {
        if (errno != 0) Fail({}, errno);
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(Shown(FTarget), errorString()));
    }
}

// The flush comes first, since fdatasync only covers bytes the system already has. For fault
// injection a temporary file counts two Flush operations here, a device or pipe one.
void TQVXSafeFile::Sync() {
    FlushBuffer();
    if (!FCreated) return;
    if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Flush)) Fail({}, e);
    if (SyncToDisk && ::fdatasync(handle()) != 0) Fail({}, errno);
}

// Expects Sync to have run, as Commit and CommitTogether see to; otherwise the new name could
// appear before its data is on disk.
void TQVXSafeFile::Rename() {
    if (FDirect) {
        FDirect = false;
        close();
        return;
    }
    if (const int e = TQVXFaultInjection::Check(TQVXFileOp::Rename)) Fail({}, e);
    if (::rename(QFile::encodeName(fileName()).constData(),
                 QFile::encodeName(FTarget).constData()) != 0)
        Fail({}, errno);
    // Cleared only after success: a failed rename leaves the temporary file to Cancel. The close
    // comes last, so the lock is held until the temporary name is gone and Recover cannot take the
    // file for abandoned.
    FCreated = false;
    close();
}

void TQVXSafeFile::Commit() {
    Sync();
    Rename();
    SyncFolder(FTarget);
}

void TQVXSafeFile::Cancel() {
    if (FDirect) {
        FDirect = false;
        close();
    }
    if (!FCreated) return;
    // Cleared first, so that a second call, such as the destructor's after an explicit Cancel,
    // does nothing.
    FCreated = false;
    const QString name = fileName();
    close();
    ::unlink(QFile::encodeName(name).constData());
}

// The files must share the main target's folder, because Recover ignores entries from elsewhere
// and only that folder is synced at the end. With no Files, RemoveAfter is ignored as well.
void TQVXSafeFile::CommitTogether(const std::vector<TQVXSafeFile*>& Files,
                                  const QStringList& RemoveAfter) {
    if (Files.empty()) return;
    // A single rename is already one step, so no record is needed.
    if (Files.size() == 1 && RemoveAfter.isEmpty()) return Files.front()->Commit();
    // All data goes to disk before the first rename: an error here leaves every target untouched,
    // and the record names only complete files.
    for (TQVXSafeFile* f : Files) f->Sync();
    // The old companions stay reachable under a second name (a link, no
    // copy) until the step is done, so that a failed rename can put them back.
    std::vector<QString> backups(Files.size());
    // The main file gets no backup. It is renamed last, so if a rename fails, the main target has
    // not been replaced.
    for (size_t i = 0; i + 1 < Files.size(); ++i) {
        const QByteArray target = QFile::encodeName(Files[i]->Target());
        if (::access(target.constData(), F_OK) != 0) continue;
        for (int attempt = 0; attempt < 100 && backups[i].isEmpty(); ++attempt) {
            const QString name = TempPrefix(Files[i]->Target()) + QStringLiteral("old") +
                                 QString::number(QRandomGenerator::global()->generate(), 36);
            // Only a name already taken (EEXIST) is worth another try; any other error would come
            // again.
            if (::link(target.constData(), QFile::encodeName(name).constData()) == 0)
                backups[i] = name;
            else if (errno != EEXIST)
                break;
        }
    }
    auto dropBackups = [&] {
        for (const QString& b : backups)
            if (!b.isEmpty()) QFile::remove(b);
    };
    // The record of the step: once it is in place the step counts as done,
    // and Recover finishes what a crash left.
    const QString main = Files.back()->Target();
    // One line per action, the two fields parted by a tab: "t.qvx-ab12cd<tab>t" moves a file into
    // place, "-" marks a file to delete and "=" a backup to delete. The order is the one in which
    // Recover replays them.
    QByteArray text;
    for (TQVXSafeFile* f : Files)
        text += QFile::encodeName(f->fileName()) + '\t' + QFile::encodeName(f->Target()) + '\n';
    for (const QString& r : RemoveAfter) text += "-\t" + QFile::encodeName(r) + '\n';
    for (const QString& b : backups)
        if (!b.isEmpty()) text += "=\t" + QFile::encodeName(b) + '\n';
    // Being a TQVXSafeFile, the record appears complete or not at all. Until it is there no target
    // has changed, so dropping the backups undoes everything.
    try {
        TQVXSafeFile record(CommitRecordName(main));
        record.Create(false);
        if (record.write(text) != text.size())
            throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2")
                                  .arg(Shown(record.Target()), record.errorString()));
        record.Commit();
    } catch (...) {
        dropBackups();
        throw;
    }
    // Counts the renames that succeeded. When one throws, done is the index of the failed file, so
    // the loop in the handler undoes exactly those before it.
    size_t done = 0;
    try {
        for (; done < Files.size(); ++done) Files[done]->Rename();
    } catch (...) {
        // Companions already in place give way to the old ones again.
        for (size_t i = 0; i < done; ++i) {
            const QByteArray target = QFile::encodeName(Files[i]->Target());
            // Without a backup the new companion is removed; with one, a single rename puts the
            // old file back over it.
            if (backups[i].isEmpty())
                ::unlink(target.constData());
            else if (::rename(QFile::encodeName(backups[i]).constData(), target.constData()) == 0)
                backups[i].clear();
        }
        // Left in place, the record would make a later Recover act on the pairs of a step that was
        // just undone.
        QFile::remove(CommitRecordName(main));
        dropBackups();
        SyncFolder(main);
        throw;
    }
    // The record is removed after these deletions, so that a crash among them still leaves Recover
    // the list.
    for (const QString& r : RemoveAfter) QFile::remove(r);
    dropBackups();
    QFile::remove(CommitRecordName(main));
    SyncFolder(main);
}

void TQVXSafeFile::Recover(const QString& Target) {
    const QFileInfo info(Target);
    // Follows a link as the constructor does, so that the names looked for are those the writer
    // made.
    const QString target = info.isSymLink() ? info.symLinkTarget() : Target;
    const QString folder = QFileInfo(target).absolutePath();
    const QString base = QFileInfo(target).fileName();
    const QString recordName = CommitRecordName(target);
    QFile record(recordName);
    if (record.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = record.readAll().split('\n');
        record.close();
        // Only files of this folder whose names this layer gives are touched.
        auto ours = [&](const QString& p) { return QFileInfo(p).absolutePath() == folder; };
        bool busy = false;
        struct TStep {
            QString From, To;
        };
        std::vector<TStep> steps;
        for (const QByteArray& line : lines) {
            const qsizetype tab = line.indexOf('\t');
            // The text ends with a line break, so the last piece of the split is empty and is
            // skipped here.
            if (tab < 0) continue;
            const QString from = QFile::decodeName(line.left(tab));
            const QString to = QFile::decodeName(line.mid(tab + 1));
            if (!ours(to)) continue;
            // Both kinds become a deletion, marked by an empty From.
            if (from == QStringLiteral("-") || from == QStringLiteral("=")) {
                steps.push_back({QString(), to});
                continue;
            }
            // For the target "t.qvd" the source must be named "t.qvd.qvx-..." and lie in the same
            // folder; other lines are skipped.
            if (!ours(from) ||
                !QFileInfo(from).fileName().startsWith(QFileInfo(TempPrefix(to)).fileName()))
                continue;
            // A temporary file still locked belongs to a writer in the middle of its step. The
            // whole record is then left to that writer, not just this pair.
            if (QFileInfo::exists(from) && !Abandoned(from)) busy = true;
            steps.push_back({from, to});
        }
        if (!busy) {
            for (const TStep& s : steps) {
                if (s.From.isEmpty())
                    QFile::remove(s.To);
                else if (QFileInfo::exists(s.From))
                    ::rename(QFile::encodeName(s.From).constData(),
                             QFile::encodeName(s.To).constData());
            }
            QFile::remove(recordName);
            SyncFolder(target);
        }
    }
    // Temporary files of runs that ended without finishing.
    const QDir dir(folder);
    const QString prefix = QFileInfo(TempPrefix(target)).fileName();
    // Hidden files are included because a target whose name starts with a dot gives its temporary
    // files such names too.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // The record carries the prefix but is not locked once written, so without this exception
        // the record of a running step would be deleted.
        if (!name.startsWith(prefix) || name == QFileInfo(recordName).fileName()) continue;
        const QString path = dir.filePath(name);
        // Besides temporary files this clears backup links left by a crash before their record was
        // in place, as no lock is held under those names.
        if (Abandoned(path)) QFile::remove(path);
    }
}

} // namespace QVX
