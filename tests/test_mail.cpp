// Mail after export: recipients, the message, the desktop's mail program
// (a recording stand-in) and SMTP into a local sink.
#include <QVExport/core/QVXMail.h>
#include <QVExport/writers/QVX2CLP.h>
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

using R = TQVXMailRecipient;

// A mail program that writes its arguments, NUL-separated, into a file and
// ends with the given exit code.
struct TRecordingMailProgram {
    QTemporaryDir Dir;
    QString Program, ArgsFile;
    // The program is a small shell script, so a test sees exactly what a started process receives.
    // The two arg() calls fill the lowest free marker in turn: %1 becomes the path of the argument
    // file and %2 the exit code.
    explicit TRecordingMailProgram(int ExitCode = 0) {
        Program = Dir.filePath(QStringLiteral("mail-program"));
        ArgsFile = Dir.filePath(QStringLiteral("args"));
        QFile f(Program);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\n"
                               "exit %2\n")
                    .arg(ArgsFile)
                    .arg(ExitCode)
                    .toUtf8());
        // Closing flushes the script to disk. The execute bit comes next, because a file made by
        // QFile::open has none and could not be started as a program.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // Gives back the arguments of the last run, as the script's redirection overwrites the file
    // each time. Every argument ends with a NUL, so "a", "b" is stored as a\0b\0 and split gives
    // "a", "b" and an empty tail, which is dropped. An unopenable file gives "<not run>", which
    // differs from the empty list of a run without arguments.
    QStringList Args() const {
        QFile f(ArgsFile);
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<not run>")};
        QStringList r;
        for (const QByteArray& a : f.readAll().split('\0')) r.append(QString::fromUtf8(a));
        if (!r.isEmpty() && r.back().isEmpty()) r.removeLast();
        return r;
    }
};

// Message boxes of the runs, in order.
struct TMessages {
    QStringList Texts;
    TMessages() {
        // The hook holds a pointer to this object, so the object must stay where it is and be
        // alive while mail is sent. Answering mrOk lets a run go on without a real window.
        PlatformHooks().MessageBox = [this](const QString& Text, const QString&, TMsgDlgType, int) {
            Texts.append(Text);
            return int(mrOk);
        };
    }
    // Empties the hook instead of putting an earlier one back. Without this, the next message box
    // would call into a destroyed object.
    ~TMessages() { PlatformHooks().MessageBox = {}; }
};

// The QFile closes, and so flushes, when the function returns; callers can read or attach the file
// at once. It is deleted together with the folder d.
QString WriteFile(const QTemporaryDir& d, const QString& name, const QByteArray& data) {
    const QString path = d.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

} // namespace

TEST(MailRecipients, ListsAreCutTrimmedAndClassified) {
    struct {
        const char *To, *CC, *BCC;
        QList<R> Expected;
    } cases[] = {
        {"a@x.org; ;b@y.org", "", "", {{R::rkTo, "a@x.org"}, {R::rkTo, "b@y.org"}}},
        {"  a@x.org ;b@y.org;  ",
         "c@z.org",
         "",
         {{R::rkTo, "a@x.org"}, {R::rkTo, "b@y.org"}, {R::rkCC, "c@z.org"}}},
        {"cc:c@z.org; BCC: d@w.org", "", "", {{R::rkCC, "c@z.org"}, {R::rkBCC, "d@w.org"}}},
        {"", " ; e@v.org ;", "f@u.org;;", {{R::rkCC, "e@v.org"}, {R::rkBCC, "f@u.org"}}},
        {";;", " ", "", {}},
    };
    for (const auto& c : cases) {
        TQVXSendTo s;
        s.EMailRecipient = QString::fromUtf8(c.To);
        s.EMailCC = QString::fromUtf8(c.CC);
        s.EMailBCC = QString::fromUtf8(c.BCC);
        EXPECT_EQ(MailRecipients(s), c.Expected) << c.To << " | " << c.CC << " | " << c.BCC;
    }
}

// Addresses end up in header lines or in the mail program's argument list. There a line break
// could start another header, and leading dashes could be read as an option. Two addresses parted
// by a blank are refused too, since the separator is the semicolon.
TEST(MailRecipients, LineBreaksAndOptionLikeAddressesAreRefused) {
    for (const char* bad : {"a@x.org\r\nBcc: evil@y.org", "a@x.org\nX: 1", "--attach=/etc/passwd",
                            "mailto:a@x.org?attach=/etc/passwd", "a@x.org b@y.org"}) {
        TQVXSendTo s;
        s.EMailCC = QString::fromUtf8(bad);
        try {
            MailRecipients(s);
            // Reached when MailRecipients returns normally, which is the failure here. An
            // exception of another type is not caught below and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EQVXMailError& e) {
            EXPECT_EQ(e.Result(), mailInvalidRecipients) << bad;
        }
    }
}

// One component is changed step by step, so each check rests on the settings made before it. The
// order matters: the subject is first left unset to see the fallback, and the recipient is cleared
// only after the unattended case was checked.
TEST(MailCompose, SubjectBodyAndAttachments) {
    TQVExportToText c;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org");
    c.SendTo.EMailBody = QStringLiteral("Hello");
    c.SendTo.EMailOpenBeforeSend = false;
    // No subject: the key generator's text.
    TQVXMailMessage m = ComposeMail(c, {QStringLiteral("/tmp/f.csv")}, {});
    EXPECT_EQ(m.Subject, c.KeyGenerator);
    // With an empty text argument the body is EMailBody alone, with no CR LF after it, and the
    // file stays an attachment.
    EXPECT_EQ(m.Body, QStringLiteral("Hello"));
    EXPECT_EQ(m.Attachments, QStringList{QStringLiteral("/tmp/f.csv")});
    EXPECT_FALSE(m.ShowDialog);
    // With a body: EMailBody, CR LF, the body, and no attachment.
    c.SendTo.EMailSubject = QStringLiteral("Report");
    m = ComposeMail(c, {QStringLiteral("/tmp/f.csv")}, QStringLiteral("a\tb\r\n1\t2\r\n"));
    EXPECT_EQ(m.Subject, QStringLiteral("Report"));
    EXPECT_EQ(m.Body, QStringLiteral("Hello\r\na\tb\r\n1\t2\r\n"));
    EXPECT_TRUE(m.Attachments.isEmpty());
    // No recipient: the message is shown even when it should go unattended.
    c.SendTo.EMailRecipient.clear();
    EXPECT_TRUE(ComposeMail(c, {}, {}).ShowDialog);
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org");
    c.SendTo.EMailOpenBeforeSend = true;
    // Here the recipient is present again, so EMailOpenBeforeSend is what turns the dialog on; the
    // check before it had the missing recipient as its cause.
    EXPECT_TRUE(ComposeMail(c, {}, {}).ShowDialog);
}

TEST(MailSend, LineBreakInTheSubjectIsRefusedAndShown) {
    TRecordingMailProgram program;
    TQVXMailSettings settings;
    settings.MailProgram = program.Program;
    TQVExportToText c;
    c.Options |= soShowMessage;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org");
    c.SendTo.EMailSubject = QStringLiteral("Report\r\nBcc: evil@y.org");
    // Must exist before SendMail, since it installs the hook that catches the box. The box is
    // asked for by soShowMessage above.
    TMessages boxes;
    // The refusal comes back as a result code and not as an exception. The box shows the same code
    // as a number, 17, so renumbering mailInvalidMessage would break the check of the text below.
    EXPECT_EQ(SendMail(c, QStringList{}, QStringLiteral("text"), settings), mailInvalidMessage);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Error sending mail (17)")))
        << boxes.Texts[0].toStdString();
    EXPECT_FALSE(LastMailError().isEmpty());
    // The program never ran.
    EXPECT_EQ(program.Args(), QStringList{QStringLiteral("<not run>")});
}

// File name, subject and body hold blanks, quotes, a semicolon and $(id). Each must arrive as one
// unchanged argument, which holds as long as the program is started with an argument list and not
// through a shell command line.
TEST(MailSend, TheMailProgramGetsAnArgumentList) {
    TRecordingMailProgram program;
    QTemporaryDir d;
    const QString file = WriteFile(d, QStringLiteral("orders; rm -rf ~.csv"), "1,2\r\n");
    TQVXMailSettings settings;
    settings.MailProgram = program.Program;
    TQVExportToText c;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org; b@y.org");
    c.SendTo.EMailCC = QStringLiteral("c@z.org");
    c.SendTo.EMailBCC = QStringLiteral("d@w.org");
    c.SendTo.EMailSubject = QStringLiteral("Orders 'today' $(id)");
    c.SendTo.EMailBody = QStringLiteral("See \"attached\".");
    EXPECT_EQ(SendMail(c, QStringList{file}, {}, settings), mailSuccess);
    // The order is part of the check: options first, then the attachment, and the To addresses
    // last without an option name. CC and BCC addresses each follow their own option.
    EXPECT_EQ(program.Args(),
              (QStringList{"--utf8", "--cc", "c@z.org", "--bcc", "d@w.org", "--subject",
                           "Orders 'today' $(id)", "--body", "See \"attached\".", "--attach", file,
                           "a@x.org", "b@y.org"}));
    EXPECT_TRUE(LastMailError().isEmpty());
}

TEST(MailSend, ALargeBodyGoesWholeAsAFile) {
    TRecordingMailProgram program;
    TQVXMailSettings settings;
    settings.MailProgram = program.Program;
    TQVExportToClipboard c;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org");
    QString text;
    // Rows take 15 bytes of UTF-8 plus the digits of the number, 388,890 bytes in all. Linux with
    // 4 KiB pages takes at most 128 KiB in a single argument, so this text cannot travel behind
    // --body.
    for (int i = 0; i < 20000; ++i) text += QStringLiteral("row %1\tŻółć\r\n").arg(i);
    ASSERT_EQ(SendMail(c, QStringList{}, text, settings), mailSuccess);
    const QStringList args = program.Args();
    EXPECT_FALSE(args.contains(QStringLiteral("--body")));
    const qsizetype at = args.indexOf(QStringLiteral("--attach"));
    // Guards the index below: with no --attach, at is -1 and args[at + 1] would silently read the
    // first argument.
    ASSERT_GE(at, 0);
    QFile f(args[at + 1]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // EMailBody is empty here, yet the CR LF that parts it from the text is still written, so the
    // file begins with a line break.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("\r\n") + text);
    // The file outlives SendMail, so that a mail program can still read it after the call. The
    // test therefore deletes it itself.
    f.remove();
}

// The program's exit code is translated and not passed on: 2 becomes mailAttachmentMissing, 3
// mailNoMechanism and 4 mailFailure. The attached file really exists, as a missing one would end
// the call before the program could give its code.
TEST(MailSend, ResultCodesOfTheMailProgram) {
    QTemporaryDir d;
    const QString file = WriteFile(d, QStringLiteral("a.csv"), "x");
    TQVExportToText c;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org");
    TQVXMailSettings settings;
    struct {
        int Exit;
        int Result;
    } cases[] = {
        {0, mailSuccess}, {2, mailAttachmentMissing}, {3, mailNoMechanism}, {4, mailFailure}};
    for (const auto& k : cases) {
        TRecordingMailProgram program(k.Exit);
        settings.MailProgram = program.Program;
        EXPECT_EQ(SendMail(c, QStringList{file}, {}, settings), k.Result) << k.Exit;
    }
    // No program at all: -1, and the box says so.
    settings.MailProgram = d.filePath(QStringLiteral("no-such-program"));
    // The settings keep naming the absent program until the end of the test. The last check
    // therefore also proves the order: if the program were tried first, the result would be
    // mailNoMechanism and not mailAttachmentMissing.
    c.Options |= soShowMessage;
    TMessages boxes;
    EXPECT_EQ(SendMail(c, QStringList{file}, {}, settings), mailNoMechanism);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Error sending mail (-1)")));
    // A missing attachment is found before anything runs.
    EXPECT_EQ(SendMail(c, QStringList{d.filePath(QStringLiteral("gone.csv"))}, {}, settings),
              mailAttachmentMissing);
}

TEST(MailSend, ASplitRunAttachesEveryFile) {
    QTemporaryDir d;
    const QString base = d.filePath(QStringLiteral("part.csv"));
    TQVExportToText c;
    c.SetFileName(base);
    c.RowsPerFile = 10;
    // The names follow from the counts: 25 records at 10 per file make files of 10, 10 and 5, so
    // numbers 0 to 2. No export runs here; the statistic is set by hand.
    c.Statistic.TotalCount = 25;
    QStringList expected;
    for (int n = 0; n < 3; ++n) {
        const QString name = TQVExportToCellFile::SplitFileName(base, n);
        // WriteFile puts the folder in front of the name itself, so the full path from
        // SplitFileName is cut down to its last part.
        WriteFile(d, QFileInfo(name).fileName(), "x");
        expected.append(name);
    }
    // A file of an earlier, longer run is not part of this one.
    WriteFile(d, QFileInfo(TQVExportToCellFile::SplitFileName(base, 3)).fileName(), "old");
    EXPECT_EQ(RunFileNames(c), expected);
    // Zero rows per file means no splitting, and the base name is then the single file of the run.
    c.RowsPerFile = 0;
    EXPECT_EQ(RunFileNames(c), QStringList{base});
}

// Walks the published properties through the meta object, so a property added later is covered
// without touching this test. The password must show up neither there nor in the bytes of a
// composed message.
TEST(MailSend, ThePasswordIsNoPublishedSetting) {
    TQVXMailSettings s;
    s.SetPassword(QStringLiteral("secret"));
    const QMetaObject& m = TQVXMailSettings::staticMetaObject;
    for (int i = 0; i < m.propertyCount(); ++i)
        EXPECT_NE(m.property(i).readOnGadget(&s).toString(), QStringLiteral("secret"))
            << m.property(i).name();
    EXPECT_FALSE(SmtpMessageBytes({}, s).contains("secret"));
}

// A mail sent unattended reaches an SMTP sink on 127.0.0.1; Python's mail
// parser reads it back.
TEST(MailSmtp, MessageWithAttachmentReachesALocalSink) {
    if (!MailSmtpAvailable()) GTEST_SKIP() << "this build has no SMTP (libcurl)";
    const QString sinkScript = QStringLiteral(QVX_SOURCE_DIR "/tests/oracles/mail_sink.py");
    QTemporaryDir d;
    QProcess sink;
    sink.start(QStringLiteral("/usr/bin/python3"), {sinkScript, d.path()});
    ASSERT_TRUE(sink.waitForStarted());
    // The sink announces its port as its first output line. Waiting for it shows that the sink is
    // up and saves the test from a fixed port number; text that is no number becomes 0 and is
    // caught below.
    ASSERT_TRUE(sink.waitForReadyRead(20000)) << sink.readAllStandardError().toStdString();
    const int port = sink.readLine().trimmed().toInt();
    ASSERT_GT(port, 0) << sink.readAllStandardError().toStdString();

    QByteArray bytes;
    // Since 7 and 256 have no common factor, the pattern runs through all 256 byte values before
    // repeating: 0, 7, 14 and so on. Zero bytes, CR and LF are thus among the attachment's data.
    for (int i = 0; i < 70000; ++i) bytes.append(char(i * 7 % 256));
    const QString file = WriteFile(d, QStringLiteral("Bericht Ü.xls"), bytes);
    TQVXMailSettings settings;
    settings.Server = QStringLiteral("127.0.0.1");
    settings.Port = port;
    settings.Security = msNone;
    settings.Sender = QStringLiteral("qvx@example.org");
    TQVExportToText c;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org; ;b@y.org");
    c.SendTo.EMailCC = QStringLiteral("c@z.org");
    c.SendTo.EMailBCC = QStringLiteral("d@w.org");
    c.SendTo.EMailSubject = QStringLiteral("Umsätze – März");
    // In SMTP a line holding a single dot ends the message, and a leading dot is doubled on the
    // way and undone by the receiver. The 3000 letters that follow form one line far beyond the
    // 998 characters SMTP allows, so the text must be encoded to arrive whole.
    QString body = QStringLiteral("Guten Tag,\r\n.\r\n.leading dot\r\n");
    for (int i = 0; i < 3000; ++i) body += u'x';
    c.SendTo.EMailBody = body;
    c.SendTo.EMailOpenBeforeSend = false;
    ASSERT_EQ(SendMail(c, QStringList{file}, {}, settings), mailSuccess)
        << LastMailError().toStdString();

    QJsonObject mail;
    // The sink writes its file on its own time, so the test polls, sleeping 50 ms whenever the
    // file cannot be opened, about 10 seconds at most. Half-written JSON parses to an empty object
    // and leads to another try.
    for (int i = 0; i < 200 && mail.isEmpty(); ++i) {
        QFile f(d.filePath(QStringLiteral("mail1.json")));
        if (f.open(QIODevice::ReadOnly))
            mail = QJsonDocument::fromJson(f.readAll()).object();
        else
            QThread::msleep(50);
    }
    // Ends the sink's standard input and gives it 10 seconds to exit. This stands before the
    // assertion on mail, which would leave the test early.
    sink.closeWriteChannel();
    sink.waitForFinished(10000);
    ASSERT_FALSE(mail.isEmpty());
    EXPECT_EQ(mail["mail_from"].toString(), QStringLiteral("qvx@example.org"));
    QStringList rcpt;
    for (const auto& v : mail["rcpt_tos"].toArray()) rcpt.append(v.toString());
    // The envelope names all four receivers, while the headers read below show To and CC and must
    // not carry the BCC address.
    EXPECT_EQ(rcpt, (QStringList{"a@x.org", "b@y.org", "c@z.org", "d@w.org"}));
    EXPECT_EQ(mail["to"].toString(), QStringLiteral("a@x.org, b@y.org"));
    EXPECT_EQ(mail["cc"].toString(), QStringLiteral("c@z.org"));
    EXPECT_FALSE(mail["bcc_header"].toBool());
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("Umsätze – März"));
    // The whole text, line ends and leading dots as they were.
    EXPECT_EQ(mail["body"].toString(), body);
    const QJsonArray parts = mail["attachments"].toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0]["filename"].toString(), QStringLiteral("Bericht Ü.xls"));
    EXPECT_EQ(QByteArray::fromBase64(parts[0]["data"].toString().toLatin1()), bytes);
}

TEST(MailSmtp, ARefusedServerIsAFailureNotASuccess) {
    if (!MailSmtpAvailable()) GTEST_SKIP() << "this build has no SMTP (libcurl)";
    TQVXMailSettings settings;
    settings.Server = QStringLiteral("127.0.0.1");
    settings.Port = 1; // nothing listens
    settings.Security = msNone;
    settings.Sender = QStringLiteral("qvx@example.org");
    // User and password are set so that the error text could contain them; the last check makes
    // sure the password does not reach LastMailError.
    settings.SetPassword(QStringLiteral("pw-123"));
    settings.User = QStringLiteral("u");
    TQVExportToText c;
    c.SendTo.EMailRecipient = QStringLiteral("a@x.org");
    c.SendTo.EMailOpenBeforeSend = false;
    EXPECT_EQ(SendMail(c, QStringList{}, QStringLiteral("x"), settings), mailFailure);
    EXPECT_FALSE(LastMailError().isEmpty());
    EXPECT_FALSE(LastMailError().contains(QStringLiteral("pw-123")));
}

TEST(MailSend, TheClipboardTextOpensInTheViewer) {
    QString opened;
    // The hook writes into a local variable of this test by reference, so it is cleared again
    // right after the call. Returning true reports the file as opened.
    PlatformHooks().ShellOpen = [&](const QString& FileName) {
        opened = FileName;
        return true;
    };
    ASSERT_TRUE(OpenTextView(QStringLiteral("a\tb\r\nŻ\r\n")));
    PlatformHooks().ShellOpen = {};
    QFile f(opened);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("a\tb\r\nŻ\r\n"));
    // After a successful opening the file is left for the viewer, so the test removes it.
    f.remove();
    // No shell: false, and no file is left behind.
    EXPECT_FALSE(OpenTextView(QStringLiteral("x")));
}
