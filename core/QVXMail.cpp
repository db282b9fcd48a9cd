/*
 * Turns a component's mail settings and the files of an export into one message and delivers it by
 * one of two routes. SendMail composes the message, checks that its attachments exist, then starts
 * the desktop's mail program or runs an SMTP session through libcurl, which is loaded at run time.
 * Faulty addresses or header texts raise EQVXMailError while the message is built; SendMail turns
 * that into a result code and a reason. The reason is kept per thread for LastMailError.
 */
#include <QVExport/core/QVXMail.h>

#include <QVExport/core/QVXLang.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

#ifdef QVX_WITH_CURL
// Plain declarations: the functions are called through pointers.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#endif

namespace QVX {

// Copies the whole object, the password included, although that is no published property. For a
// source of another class s is null, so the copy relies on AssignError not returning.
void TQVXMailSettings::Assign(const TPersistent& Source) {
    const auto* s = dynamic_cast<const TQVXMailSettings*>(&Source);
    if (!s) AssignError(Source);
    *this = *s;
}

TQVXMailSettings& DefaultMailSettings() {
    // One instance for the process, handed out by reference: a change applies to later SendMail
    // calls that are given no settings of their own. Nothing here locks it, so set it up before
    // several threads send.
    static TQVXMailSettings settings;
    return settings;
}

namespace {

// One text per thread, so that parallel exports do not overwrite each other's reason.
thread_local QString gLastMailError;

bool HasLineBreak(const QString& s) {
    for (QChar c : s)
        if (c == u'\r' || c == u'\n') return true;
    return false;
}

// Stricter than HasLineBreak: tabs, the other codes below 0x20 and DEL count too.
bool HasControl(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// A line break inside a header value would end the field and let the rest of the text be read as
// another field. The first argument only names the field in the error text.
void CheckHeaderText(const QString& what, const QString& s) {
    if (HasLineBreak(s))
        throw EQVXMailError(mailInvalidMessage,
                            QStringLiteral("The %1 of the mail holds a line break.").arg(what));
}

// Accepts a bare address only; a display name with the address in angle brackets is refused. What
// passes can stand in a comma-separated header list and between the brackets of the SMTP envelope
// without being split.
void CheckAddress(const QString& a) {
    if (HasControl(a))
        throw EQVXMailError(mailInvalidRecipients,
                            QStringLiteral("The mail address \"%1\" holds a line break or a "
                                           "control character.")
                                .arg(QString(a).replace(u'\r', u' ').replace(u'\n', u' ')));
    // The mail program would read it as an option or a whole mailto URL.
    if (a.startsWith(u'-') || a.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive) ||
        a.contains(u' ') || a.contains(u'<') || a.contains(u'>') || a.contains(u','))
        throw EQVXMailError(mailInvalidRecipients,
                            QStringLiteral("\"%1\" is not a mail address.").arg(a));
}

// Appends the recipients of one list. The prefix goes in front of each piece, so the copy lists
// take the same path as a marker typed by the user: in the main list "a; cc: b" gives a as To and
// b as CC.
void AddList(QList<TQVXMailRecipient>& r, const QString& list, const QString& prefix) {
    for (const QString& raw : list.trimmed().split(u';')) {
        QString piece = raw.trimmed();
        // Tested before the prefix is added, since a blank piece would no longer be empty after
        // it.
        if (piece.isEmpty()) continue;
        piece = prefix + piece;
        TQVXMailRecipient x;
        if (piece.left(3).toUpper() == u"CC:") {
            x.Kind = TQVXMailRecipient::rkCC;
            piece = piece.mid(3).trimmed();
        } else if (piece.left(4).toUpper() == u"BCC:") {
            x.Kind = TQVXMailRecipient::rkBCC;
            piece = piece.mid(4).trimmed();
        }
        // Catches a marker with nothing behind it, such as "CC:" alone.
        if (piece.isEmpty()) continue;
        CheckAddress(piece);
        x.Address = piece;
        r.append(x);
    }
}

} // namespace

// Only SendMail sets this text; calling HandOverMail or SendMailSmtp directly leaves it as it was
// and reports through the Error argument.
QString LastMailError() {
    return gLastMailError;
}

QList<TQVXMailRecipient> MailRecipients(const TQVXSendTo& SendTo) {
    QList<TQVXMailRecipient> r;
    AddList(r, SendTo.EMailRecipient, {});
    AddList(r, SendTo.EMailCC, QStringLiteral("CC:"));
    AddList(r, SendTo.EMailBCC, QStringLiteral("BCC:"));
    return r;
}

TQVXMailMessage ComposeMail(const TQVXCustomBaseComponent& C, const QStringList& Files,
                            const QString& Body) {
    TQVXMailMessage m;
    // The subject falls back to KeyGenerator and is checked after that choice, so both sources
    // obey the same rule.
    m.Subject = C.SendTo.EMailSubject.isEmpty() ? C.KeyGenerator : C.SendTo.EMailSubject;
    CheckHeaderText(QStringLiteral("subject"), m.Subject);
    if (!Body.isEmpty()) {
        m.Body = C.SendTo.EMailBody + QStringLiteral("\r\n") + Body;
    } else {
        m.Body = C.SendTo.EMailBody;
        for (const QString& f : Files)
            if (!f.isEmpty()) m.Attachments.append(f);
    }
    for (const QString& f : m.Attachments) CheckHeaderText(QStringLiteral("file name"), f);
    m.Recipients = MailRecipients(C.SendTo);
    // A main list that holds only "CC:" or "BCC:" pieces is not blank and still yields no To
    // recipient. Such a message is shown, so that the user can add one.
    bool anyTo = false;
    for (const auto& r : m.Recipients) anyTo |= r.Kind == TQVXMailRecipient::rkTo;
    m.ShowDialog =
        C.SendTo.EMailOpenBeforeSend || C.SendTo.EMailRecipient.trimmed().isEmpty() || !anyTo;
    return m;
}

QStringList RunFileNames(const TQVExportBaseComponent& C) {
    QStringList r;
    const QString base = C.FileName();
    if (base.isEmpty()) return r;
    r.append(base);
    // Without a split, or when all rows fit into the first file, there are no numbered names to
    // look for.
    if (C.RowsPerFile <= 0 || C.Statistic.TotalCount <= C.RowsPerFile) return r;
    // Rounds up: 2500 rows at 1000 per file make 3 files, the plain name and the numbers 001 and
    // 002.
    const int files = (C.Statistic.TotalCount + C.RowsPerFile - 1) / C.RowsPerFile;
    // The numbered names of the cell-file writers: the number before the
    // extension, three digits at least.
    int dot = -1;
    // Looks for the last dot of the file name itself. Stopping at a separator keeps a dot in a
    // folder name from counting: "/a.b/list" has no extension and becomes "/a.b/list001".
    for (int i = int(base.size()) - 1; i >= 0; --i) {
        const QChar c = base[i];
        if (c == u'.') {
            dot = i;
            break;
        }
        if (c == u'/' || c == u'\\' || c == u':') break;
    }
    // Starts at 1 because the first file carries the plain name; "out.csv" is followed by
    // "out001.csv".
    for (int n = 1; n < files; ++n) {
        const QString num = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        const QString name = dot < 0 ? base + num : base.left(dot) + num + base.mid(dot);
        if (QFileInfo(name).isFile()) r.append(name);
    }
    return r;
}

// Builds the options first and the To addresses last, as plain operands. CheckAddress has refused
// a leading "-" for recipients that come from MailRecipients, so none of those can pass for an
// option here.
QStringList MailProgramArguments(const TQVXMailMessage& M, const QString& BodyFolder) {
    QStringList a{QStringLiteral("--utf8")};
    for (const auto& r : M.Recipients) {
        if (r.Kind == TQVXMailRecipient::rkCC) a << QStringLiteral("--cc") << r.Address;
        if (r.Kind == TQVXMailRecipient::rkBCC) a << QStringLiteral("--bcc") << r.Address;
    }
    if (!M.Subject.isEmpty()) a << QStringLiteral("--subject") << M.Subject;
    QStringList attachments = M.Attachments;
    if (!M.Body.isEmpty()) {
        const QByteArray utf8 = M.Body.toUtf8();
        // The limit counts bytes of UTF-8, not characters: a text of 40000 two-byte letters is
        // 80000 bytes, above 65536, and goes as a file.
        if (utf8.size() <= MaxMailArgumentBody) {
            a << QStringLiteral("--body") << M.Body;
        } else {
            // Too long for one argument and for the mailto URL the program
            // builds: the whole text goes as a file.
            const QString dir = BodyFolder.isEmpty() ? QDir::tempPath() : BodyFolder;
            QTemporaryFile f(dir + QStringLiteral("/mail-text-XXXXXX.txt"));
            // The mail program reads the file after this object is gone, so the file must outlive
            // it.
            f.setAutoRemove(false);
            // The flush matters: a full disk may show only when the buffered bytes are written
            // out.
            if (!f.open() || f.write(utf8) != utf8.size() || !f.flush())
                throw EQVXMailError(
                    mailFailure,
                    QStringLiteral("Cannot write the text of the mail to \"%1\".").arg(dir));
            // Put first, so that the text comes before the exported files.
            attachments.prepend(f.fileName());
        }
    }
    // Absolute paths, because the mail client that finally opens the files may run in another
    // current folder.
    for (const QString& f : attachments)
        a << QStringLiteral("--attach") << QFileInfo(f).absoluteFilePath();
    for (const auto& r : M.Recipients)
        if (r.Kind == TQVXMailRecipient::rkTo) a << r.Address;
    return a;
}

int HandOverMail(const TQVXMailMessage& M, const TQVXMailSettings& Settings, QString* Error) {
    // Lets each failure path set the reason and return its code in one statement; a null Error
    // means that the caller does not want the reason.
    auto fail = [&](int code, const QString& why) {
        if (Error) *Error = why;
        return code;
    };
    QString program = Settings.MailProgram;
    // A name without a slash is searched in PATH; one with a slash is taken as a path.
    if (!program.contains(u'/')) program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return fail(mailNoMechanism,
                    QStringLiteral("No mail program (%1) is installed.").arg(Settings.MailProgram));
    QStringList args;
    // The argument list may need a temporary file for a long text; a failure to write it is
    // reported here as a code instead of leaving as an exception.
    try {
        args = MailProgramArguments(M);
    } catch (const EQVXMailError& e) {
        return fail(e.Result(), e.Message());
    }
    // On the heap, because the program may still run when this function returns.
    auto* p = new QProcess;
    p->setProgram(program);
    // The arguments reach the program without a shell, so spaces and quotes in the subject or body
    // need no escaping.
    p->setArguments(args);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start();
    if (!p->waitForStarted(10000)) {
        const QString why = p->errorString();
        delete p;
        return fail(mailNoMechanism, QStringLiteral("The mail program did not start: ") + why);
    }
    // The program normally returns once the message window is open; one
    // that keeps running has taken the message.
    if (!p->waitForFinished(30000)) {
        // The destructor of QProcess kills a running program, so the object is left to delete
        // itself when the program ends. That deletion needs an event loop in this thread.
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        return mailSuccess;
    }
    // A crash has no usable exit code; -1 sends it to the default branch.
    const int code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    delete p;
    // 2 and 3 are the codes xdg-email uses for a missing file and a missing tool. A different
    // MailProgram is read by the same meanings, and other non-zero codes become mailFailure.
    switch (code) {
    case 0:
        return mailSuccess;
    case 2:
        return fail(mailAttachmentMissing, QStringLiteral("An attachment of the mail is missing."));
    case 3:
        return fail(mailNoMechanism, QStringLiteral("The desktop has no mail program."));
    default:
        return fail(mailFailure,
                    QStringLiteral("The mail program failed (exit code %1).").arg(code));
    }
}

namespace {

// Makes a text fit for a mail header. Printable ASCII passes unchanged; a single other character
// puts the whole text into encoded words.
QByteArray EncodedWord(const QString& s) {
    bool ascii = true;
    for (QChar c : s) ascii &= c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) return s.toLatin1();
    // Encoded words of at most 75 characters, cut between characters.
    QByteArray out;
    QString rest = s;
    while (!rest.isEmpty()) {
        int n = std::min<int>(int(rest.size()), 30);
        // A cut inside a surrogate pair would leave two invalid halves, so the high half moves to
        // the next word. n drops from 30 to 29 at the least, so the loop still advances.
        if (n < rest.size() && rest[n - 1].isHighSurrogate()) --n;
        // The line break and space fold the header. Readers drop white space between neighbouring
        // encoded words, so the pieces join without a gap.
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + rest.left(n).toUtf8().toBase64() + "?=";
        rest = rest.mid(n);
    }
    return out;
}

// Breaks the Base64 text into lines of 76 characters, the most MIME allows. 100 bytes give 136
// characters, one line of 76 and one of 60, each closed by CR LF; empty data gives no line at all.
QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray AddressList(const TQVXMailMessage& M, TQVXMailRecipient::TKind kind) {
    QByteArray out;
    for (const auto& r : M.Recipients)
        if (r.Kind == kind) {
            // The space after the line break marks the next line as a continuation of the same
            // header field.
            if (!out.isEmpty()) out += ",\r\n ";
            out += r.Address.toUtf8();
        }
    return out;
}

} // namespace

// Builds the whole message in memory: the headers, the text part, then one part per attachment.
// Recipient addresses are written as given, so they should come from MailRecipients, which checks
// them. Raises EQVXMailError for a line break in sender or subject and for an attachment that
// cannot be opened.
QByteArray SmtpMessageBytes(const TQVXMailMessage& M, const TQVXMailSettings& Settings) {
    CheckHeaderText(QStringLiteral("sender"), Settings.Sender);
    CheckHeaderText(QStringLiteral("subject"), M.Subject);
    // The part contents are Base64, which has no "_", so no content line can match the boundary.
    // The "=" in it is why the header puts the boundary in quotes.
    const QByteArray boundary = "=_qvx_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + Settings.Sender.toUtf8() + "\r\n";
    if (const QByteArray to = AddressList(M, TQVXMailRecipient::rkTo); !to.isEmpty())
        m += "To: " + to + "\r\n";
    // Blind copies get no header field, as the other recipients would see them; SendMailSmtp names
    // them in the envelope only.
    if (const QByteArray cc = AddressList(M, TQVXMailRecipient::rkCC); !cc.isEmpty())
        m += "Cc: " + cc + "\r\n";
    m += "Subject: " + EncodedWord(M.Subject) + "\r\n";
    // The part after "@" makes the right half of the message id; a sender without "@" gives an
    // empty text and "localhost" is used.
    const QString domain = Settings.Sender.section(u'@', 1).trimmed();
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + "@" +
         (domain.isEmpty() ? QByteArray("localhost") : domain.toUtf8()) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    // The empty line ends the headers of the part. Base64 keeps the UTF-8 text intact on servers
    // that pass only 7-bit data or limit the line length.
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(M.Body.toUtf8());
    for (const QString& f : M.Attachments) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly))
            throw EQVXMailError(
                mailAttachmentMissing,
                QStringLiteral("Cannot read the attachment \"%1\": %2").arg(f, file.errorString()));
        const QString name = QFileInfo(f).fileName();
        QByteArray disp;
        bool ascii = true;
        // A space counts as not plain here, and a quote would end the quoted name. "my file.txt"
        // therefore takes the second form and becomes "my%20file.txt".
        for (QChar c : name) ascii &= c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'"';
        if (ascii)
            disp = "attachment; filename=\"" + name.toLatin1() + "\"";
        else
            disp =
                "attachment; filename*=UTF-8''" + name.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: " + disp + "\r\n\r\n";
        m += Base64Lines(file.readAll());
    }
    // The two dashes after the boundary close the multipart body.
    m += "--" + boundary + "--\r\n";
    return m;
}

#ifdef QVX_WITH_CURL

namespace {

// The read position in a message being uploaded. Data is borrowed: the byte array must live until
// the transfer has ended.
struct TUpload {
    const QByteArray* Data;
    qsizetype Pos = 0;
};

// The read callback of libcurl: copies the next piece that fits and moves Pos on. With 20000 bytes
// and room for 16384, successive calls return 16384, 3616 and then 0, which means the end of the
// data.
size_t ReadUpload(char* buffer, size_t size, size_t n, void* user) {
    auto* u = static_cast<TUpload*>(user);
    const size_t room = size * n;
    const size_t left = size_t(u->Data->size() - u->Pos);
    const size_t k = std::min(room, left);
    memcpy(buffer, u->Data->constData() + u->Pos, k);
    u->Pos += qsizetype(k);
    return k;
}

// libcurl is loaded when the first mail goes out, so that programs that
// never send one do not carry it and the libraries it pulls in.
struct TCurlApi {
    // decltype takes just the types from the curl header; nothing is called by name, so the
    // program needs no link to the library.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    bool Ok = false;
};

// Deduces the function type from the target field. A name the library lacks gives a null pointer,
// which Curl tests afterwards.
template <typename F> void Resolve(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
}

const TCurlApi& Curl() {
    // Runs once, even when several threads arrive together. A failed load is kept as well: a
    // library installed later is found after a restart.
    static const TCurlApi api = [] {
        TCurlApi a;
        void* lib = nullptr;
        // The first name that loads wins. The handle is not closed, because the function pointers
        // are valid only while the library stays loaded.
        for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"})
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!lib) return a;
        Resolve(lib, "curl_global_init", a.global_init);
        Resolve(lib, "curl_easy_init", a.easy_init);
        Resolve(lib, "curl_easy_setopt", a.easy_setopt);
        Resolve(lib, "curl_easy_perform", a.easy_perform);
        Resolve(lib, "curl_easy_cleanup", a.easy_cleanup);
        Resolve(lib, "curl_easy_strerror", a.easy_strerror);
        Resolve(lib, "curl_slist_append", a.slist_append);
        Resolve(lib, "curl_slist_free_all", a.slist_free_all);
        // One missing function makes the whole table unusable, so callers need to test only Ok.
        a.Ok = a.global_init && a.easy_init && a.easy_setopt && a.easy_perform && a.easy_cleanup &&
               a.easy_strerror && a.slist_append && a.slist_free_all;
        return a;
    }();
    return api;
}

} // namespace

// The first call loads the library. The answer concerns the library alone, not whether a server is
// set or can be reached.
bool MailSmtpAvailable() {
    return Curl().Ok;
}

// Sends the message in one blocking SMTP session. The settings are checked and the whole message
// is built before libcurl is touched, so a wrong setting or an unreadable attachment fails without
// contacting the server.
int SendMailSmtp(const TQVXMailMessage& M, const TQVXMailSettings& Settings, QString* Error) {
    auto fail = [&](int code, const QString& why) {
        if (Error) *Error = why;
        return code;
    };
    if (Settings.Server.trimmed().isEmpty())
        return fail(mailNoMechanism, QStringLiteral("No SMTP server is set."));
    for (const QString& s : {Settings.Server, Settings.User})
        if (HasControl(s))
            return fail(mailInvalidMessage,
                        QStringLiteral("The server or user name holds a control character."));
    if (Settings.Sender.trimmed().isEmpty())
        return fail(mailInvalidMessage, QStringLiteral("No sender address is set."));
    // CheckAddress reports a bad address as mailInvalidRecipients; for the sender the code is
    // changed to mailInvalidMessage and the text is kept.
    try {
        CheckAddress(Settings.Sender.trimmed());
    } catch (const EQVXMailError& e) {
        return fail(mailInvalidMessage, e.Message());
    }
    QByteArray message;
    try {
        message = SmtpMessageBytes(M, Settings);
    } catch (const EQVXMailError& e) {
        return fail(e.Result(), e.Message());
    }
    if (M.Recipients.isEmpty())
        return fail(mailInvalidRecipients, QStringLiteral("The mail has no recipient."));

    const TCurlApi& api = Curl();
    if (!api.Ok) return fail(mailNoMechanism, QStringLiteral("libcurl is not installed."));
    // The global start of libcurl is done once per process, and its result holds for all later
    // mails.
    static const bool initialised = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return fail(mailNoMechanism, QStringLiteral("libcurl cannot start."));
    CURL* curl = api.easy_init();
    if (!curl) return fail(mailNoMechanism, QStringLiteral("libcurl cannot start."));
    // A port that is set wins. With 0, msTLS gives 465, while msNone and msStartTLS both give 25.
    const int port = Settings.Port > 0 ? Settings.Port : Settings.Security == msTLS ? 465 : 25;
    const QByteArray url =
        QStringLiteral("%1://%2:%3")
            .arg(Settings.Security == msTLS ? u"smtps"_qs : u"smtp"_qs, Settings.Server.trimmed())
            .arg(port)
            .toUtf8();
    const QByteArray from = "<" + Settings.Sender.trimmed().toUtf8() + ">";
    const QByteArray user = Settings.User.toUtf8();
    QByteArray password = Settings.Password().toUtf8();
    // The envelope names every recipient, To, CC and BCC alike; this list decides who gets the
    // mail, not the headers. curl_slist_append copies the text, so the temporary string may go.
    curl_slist* rcpt = nullptr;
    for (const auto& r : M.Recipients)
        rcpt = api.slist_append(rcpt, ("<" + r.Address.toUtf8() + ">").constData());
    char errbuf[CURL_ERROR_SIZE] = {};
    TUpload upload{&message};
    api.easy_setopt(curl, CURLOPT_URL, url.constData());
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // With CURLUSESSL_ALL the transfer fails when the server offers no STARTTLS, instead of going
    // on unencrypted.
    if (Settings.Security == msStartTLS)
        api.easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Without a user name no login is set up, and a stored password stays unused.
    if (!user.isEmpty()) {
        api.easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        api.easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    api.easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    api.easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    api.easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    api.easy_setopt(curl, CURLOPT_READDATA, &upload);
    api.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    api.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // At least 1 second, because libcurl takes 0 as no limit. This covers the whole session, the
    // connection included.
    api.easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(Settings.Timeout, 1)));
    const CURLcode rc = api.easy_perform(curl);
    // libcurl does not copy the recipient list, so it is freed after the transfer and not before.
    api.slist_free_all(rcpt);
    api.easy_cleanup(curl);
    // Overwrites the local UTF-8 copy of the password; the settings keep theirs.
    password.fill('\0');
    if (rc == CURLE_OK) return mailSuccess;
    // The error buffer often holds more detail than the code; when it is empty, the general text
    // for the code is used.
    const QString why =
        QStringLiteral("SMTP %1: %2")
            .arg(Settings.Server.trimmed(),
                 errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(api.easy_strerror(rc)));
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        return fail(mailLoginFailure, why);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return fail(mailNoMechanism, why);
    default:
        return fail(mailFailure, why);
    }
}

#else

bool MailSmtpAvailable() {
    return false;
}

// Same signature as the SMTP version, so SendMail needs no condition of its own and reports
// mailNoMechanism.
int SendMailSmtp(const TQVXMailMessage&, const TQVXMailSettings&, QString* Error) {
    if (Error) *Error = QStringLiteral("This build cannot send mail over SMTP.");
    return mailNoMechanism;
}

#endif

bool OpenTextView(const QString& Text, const QString& BaseName) {
    QTemporaryFile f(QDir::tempPath() + u'/' + BaseName + QStringLiteral("-XXXXXX.txt"));
    // The viewer reads the file after this returns.
    f.setAutoRemove(false);
    const QByteArray data = Text.toUtf8();
    if (!f.open() || f.write(data) != data.size() || !f.flush()) return false;
    // Closed before the viewer starts, so that it finds the complete text.
    f.close();
    // The hook may be empty; that counts as a failure, like a hook that returns false.
    auto& open = PlatformHooks().ShellOpen;
    if (open && open(f.fileName())) return true;
    // Automatic removal is off, so a file that no viewer opened has to be deleted here.
    f.remove();
    return false;
}

int SendMail(TQVXCustomBaseComponent& C, const QString& AFileName, const QString& Body) {
    // An empty name gives an empty list, a mail without attachment; the default settings apply.
    return SendMail(C, AFileName.isEmpty() ? QStringList() : QStringList{AFileName}, Body);
}

// Composes, checks and delivers in that order, and brings every EQVXMailError and result code
// together at one exit, where the reason is stored and, if asked for, shown.
int SendMail(TQVXCustomBaseComponent& C, const QStringList& Files, const QString& Body,
             const TQVXMailSettings& Settings) {
    QString why;
    int result = mailSuccess;
    try {
        const TQVXMailMessage m = ComposeMail(C, Files, Body);
        for (const QString& f : m.Attachments)
            if (!QFileInfo(f).isFile()) {
                // The loop goes on after a missing file, so with several missing the reason names
                // the last one.
                result = mailAttachmentMissing;
                why = QStringLiteral("The file \"%1\" to attach does not exist.").arg(f);
            }
        if (result == mailSuccess) {
            // Unattended sending needs a server; without one the message is
            // shown so that it is not lost.
            if (m.ShowDialog || Settings.Server.trimmed().isEmpty())
                result = HandOverMail(m, Settings, &why);
            else
                result = SendMailSmtp(m, Settings, &why);
        }
    } catch (const EQVXMailError& e) {
        result = e.Result();
        why = e.Message();
    }
    // Cleared on success, so that an older failure does not linger.
    gLastMailError = result == mailSuccess ? QString() : why;
    if (result != mailSuccess && C.Has(soShowMessage)) {
        QString text = QStringLiteral("Error sending mail (") + QString::number(result) + u')';
        if (!why.isEmpty()) text += u'\n' + why;
        ShowMessageBox(text, C.KeyGenerator, mtError, mbOK);
    }
    return result;
}

} // namespace QVX
