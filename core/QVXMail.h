// Mail after export: the message of a component's SendTo settings handed to
// the desktop's mail program (xdg-email) when it is to be shown, or sent
// over SMTP when it goes out unattended.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QList>
#include <QStringList>

namespace QVX {

enum TQVXMailSecurity {
    msNone,     // plain SMTP (a local relay)
    msStartTLS, // SMTP upgraded with STARTTLS; refused when the server cannot
    msTLS       // SMTP over TLS from the first byte (smtps)
};

// Results of SendMail (the values of the Simple MAPI codes where one fits).
enum TQVXMailResult {
    mailSuccess = 0,
    mailNoMechanism = -1, // no mail program and no SMTP in this build
    mailUserAbort = 1,    // the mail program was closed without a message
    mailFailure = 2,      // the program or the server failed
    mailLoginFailure = 3, // the server refused user and password
    mailAttachmentMissing = 11,
    mailInvalidMessage = 17, // a line break in the subject or a header field
    mailInvalidRecipients = 25
};

// Where and how unattended mail is sent. The password is no published
// property: it is never written to a specification file, listed, logged or
// shown.
class TQVXMailSettings : public TPersistent {
    Q_GADGET
    Q_PROPERTY(QString Server MEMBER Server)
    Q_PROPERTY(int Port MEMBER Port)
    Q_PROPERTY(int Security READ SecurityValue WRITE SetSecurityValue)
    Q_PROPERTY(QString User MEMBER User)
    Q_PROPERTY(QString Sender MEMBER Sender)
    Q_PROPERTY(int Timeout MEMBER Timeout)
    Q_PROPERTY(QString MailProgram MEMBER MailProgram)
public:
    QString Server; // empty: hand every message to MailProgram
    int Port = 0;   // 0: 25, or 465 with msTLS
    TQVXMailSecurity Security = msStartTLS;
    QString User;
    QString Sender;   // the envelope and From address
    int Timeout = 60; // seconds for one SMTP session
    QString MailProgram = QStringLiteral("xdg-email");

    void SetPassword(const QString& v) { FPassword = v; }
    bool HasPassword() const { return !FPassword.isEmpty(); }
    // For the login only.
    const QString& Password() const { return FPassword; }
    void Assign(const TPersistent& Source) override;

    int SecurityValue() const { return int(Security); }
    void SetSecurityValue(int v) {
        if (v >= msNone && v <= msTLS) Security = TQVXMailSecurity(v);
    }

private:
    QString FPassword;
};

// The settings SendMail uses unless it is given others.
TQVXMailSettings& DefaultMailSettings();

struct TQVXMailRecipient {
    enum TKind { rkTo = 1, rkCC = 2, rkBCC = 3 };
    TKind Kind = rkTo;
    QString Address;
    bool operator==(const TQVXMailRecipient&) const = default;
};

struct TQVXMailMessage {
    QString Subject;
    QString Body;
    QList<TQVXMailRecipient> Recipients;
    QStringList Attachments;
    // The message is shown to the user before it goes out.
    bool ShowDialog = true;
};

class EQVXMailError : public Exception {
public:
    EQVXMailError(int Result, const QString& Msg) : Exception(Msg), FResult(Result) {}
    int Result() const { return FResult; }

private:
    int FResult;
};

// The recipients of the three address lists: each list cut at ";", every
// piece trimmed, empty pieces dropped; "CC:" and "BCC:" (any case) at the
// start of a piece make it a copy or blind copy. Raises EQVXMailError for a
// line break or a control character in an address.
QList<TQVXMailRecipient> MailRecipients(const TQVXSendTo& SendTo);

// The message SendMail hands over: subject EMailSubject (or KeyGenerator);
// with a body, EMailBody, CR LF and the body, no attachment; without one,
// EMailBody and the files as attachments. Raises EQVXMailError for line
// breaks in the subject or an address.
TQVXMailMessage ComposeMail(const TQVXCustomBaseComponent& C, const QStringList& Files,
                            const QString& Body);

// Composes and hands over the message; returns a TQVXMailResult. With
// soShowMessage a failure shows "Error sending mail (n)" and the reason.
int SendMail(TQVXCustomBaseComponent& C, const QString& AFileName, const QString& Body);
int SendMail(TQVXCustomBaseComponent& C, const QStringList& Files, const QString& Body,
             const TQVXMailSettings& Settings = DefaultMailSettings());

// Why the last SendMail of this thread failed; empty after a success.
QString LastMailError();

// Every file a finished run wrote: FileName and, for a split run, the
// numbered files after it (001, 002, ...) that exist.
QStringList RunFileNames(const TQVExportBaseComponent& C);

// The argument list of the mail program for a shown message; texts too
// large for one argument go as an attachment file written to BodyFolder.
QStringList MailProgramArguments(const TQVXMailMessage& M, const QString& BodyFolder = {});
// Runs the mail program with MailProgramArguments.
int HandOverMail(const TQVXMailMessage& M, const TQVXMailSettings& Settings, QString* Error);
// The message as RFC 5322 text with MIME parts (base64 text and files).
QByteArray SmtpMessageBytes(const TQVXMailMessage& M, const TQVXMailSettings& Settings);
// Sends the message over SMTP; mailNoMechanism in a build without SMTP.
int SendMailSmtp(const TQVXMailMessage& M, const TQVXMailSettings& Settings, QString* Error);
bool MailSmtpAvailable();

// Writes Text (UTF-8) to a new file in the temporary folder and opens it
// with the desktop's viewer through the shell hook; false when that fails.
bool OpenTextView(const QString& Text, const QString& BaseName = QStringLiteral("QVExport"));

// Largest body handed to the mail program as an argument (bytes of UTF-8).
constexpr int MaxMailArgumentBody = 64 * 1024;

} // namespace QVX
