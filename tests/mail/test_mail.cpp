/*
 * Tests sending and showing mail. verstuurMail hands a MailOpdracht to a sendmail-style program,
 * and toonMail passes it to the desktop's mail composer through the program held in XdgEmail. The
 * MailSend fixture starts a local SMTP sink in Python that saves each message as inbox/N.eml with
 * its envelope recipients in N.rcpt, and reaches it through a msmtp wrapper script. Tests then
 * compare the bytes on the wire and the parsed parts. Other tests swap XdgEmail and XdgMime for
 * scripts that record what they get, and use answerBox to catch message boxes as text.
 */
#include "mail/mail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/errors.h"
#include "mail/mailbox.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

// Puts a /bin/sh line first and makes the file executable, so the script can stand in for a
// program, runnable by others as well.
void writeScript(const QString &path, const QByteArray &text)
{
    test::writeFile(path, "#!/bin/sh\n" + text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
}

/// Answers the next message box and keeps its text.
void answerBox(QString &text)
{
    // The handler runs on the next modal widget. The caller's QString is captured by reference, so
    // it must outlive the box.
    test::whenModalOpens([&text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        // Accepting closes the box, so the call that opened it can return.
        box->accept();
    });
}

/// A throw-away SMTP server on 127.0.0.1 and a sendmail interface (msmtp) that delivers to it. The
/// system's Python, where Debian installs aiosmtpd.
class MailSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.filePath(u"inbox"_s));
        // The sink gets the inbox folder as its argument and reports on standard output once it
        // listens.
        server.start(u"/usr/bin/python3"_s, {test::sourcePath(u"tests/mail/smtpsink.py"_s), dir.filePath(u"inbox"_s)});
        ASSERT_TRUE(server.waitForReadyRead(30000)) << server.readAllStandardError().toStdString();
        // The first line is 'ready ' followed by the port, and mid(6) takes the port for the
        // config.
        const QString ready = QString::fromUtf8(server.readLine()).trimmed();
        ASSERT_TRUE(ready.startsWith(u"ready "_s)) << ready.toStdString();
        const QString config = dir.filePath(u"msmtprc"_s);
        test::writeFile(config,
                        u"account default\nhost 127.0.0.1\nport %1\nfrom kantoor@example.nl\nauth off\ntls off\n"_s
                            .arg(ready.mid(6))
                            .toUtf8());
        QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sendmail = dir.filePath(u"sendmail"_s);
        // The wrapper passes every argument on to msmtp with this config, so verstuurMail sees an
        // ordinary sendmail program.
        writeScript(sendmail, "exec msmtp -C '" + config.toUtf8() + "' \"$@\"\n");
    }

    void TearDown() override
    {
        // Closing the sink's standard input asks it to end; a sink still running after ten seconds
        // is killed.
        server.closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
    }

    // Runs mailparts.py on inbox/n.eml and returns the JSON it prints: to, subject, text, and
    // attachments with name, type and base64 bytes.
    QJsonObject received(int n) const
    {
        QProcess parse;
        parse.start(u"/usr/bin/python3"_s,
                    {test::sourcePath(u"tests/mail/mailparts.py"_s), dir.filePath(u"inbox/%1.eml"_s.arg(n))});
        EXPECT_TRUE(parse.waitForFinished(30000));
        return QJsonDocument::fromJson(parse.readAllStandardOutput()).object();
    }

    QTemporaryDir dir;
    QProcess server;
    QString sendmail;
};

TEST_F(MailSend, GoesOutWithItsTextsAndAttachmentsByteForByte)
{
    QByteArray binary;
    // 3000 bytes stepping by 7 modulo 256. Since 7 and 256 share no factor, every byte value
    // occurs, including zero, CR and LF, which shows the attachment is not treated as text.
    for (int i = 0; i < 3000; ++i)
        binary.append(static_cast<char>(i * 7 % 256));
    const QString pdf = dir.filePath(u"klusvel2019-0005.pdf"_s);
    const QString data = dir.filePath(u"meting 1.bin"_s);
    // A PDF header with high bytes, so both the type and the bytes can be checked.
    test::writeFile(pdf, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
    test::writeFile(data, binary);

    MailOpdracht mail;
    mail.aan = u"klant@example.nl"_s;
    mail.onderwerp = u"Uw klusvel – één"_s;
    mail.tekst = mailTekst(u"Geachte heer/mevrouw"_s, u"Bijgesloten uw klusvel."_s, u"Met vriendelijke groeten,"_s);
    mail.bijlagen = {pdf, data};
    verstuurMail(mail, sendmail);

    // verstuurMail may return before the delivery ends, so the test waits up to 30 s for the sink
    // to save the message.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"inbox/1.eml"_s)), 30000);
    EXPECT_EQ(test::readFile(dir.filePath(u"inbox/1.rcpt"_s)), "klant@example.nl");
    const QByteArray wire = test::readFile(dir.filePath(u"inbox/1.eml"_s));
    // On the wire the paragraphs are separated by CRLF pairs. The absence of CR CR shows the line
    // ends were converted only once.
    EXPECT_TRUE(
        wire.contains("Geachte heer/mevrouw\r\n\r\nBijgesloten uw klusvel.\r\n\r\nMet vriendelijke groeten,\r\n"))
        << wire.toStdString();
    EXPECT_FALSE(wire.contains("\r\r"));

    const QJsonObject m = received(1);
    EXPECT_EQ(m[u"to"_s].toString(), u"klant@example.nl"_s);
    EXPECT_EQ(m[u"subject"_s].toString(), u"Uw klusvel – één"_s);
    // The parsed text has plain \n ends, with a blank line between greeting, body and closing and
    // a final \n.
    EXPECT_EQ(m[u"text"_s].toString(),
              u"Geachte heer/mevrouw\n\nBijgesloten uw klusvel.\n\nMet vriendelijke groeten,\n"_s);
    const QJsonArray attachments = m[u"attachments"_s].toArray();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0][u"name"_s].toString(), u"klusvel2019-0005.pdf"_s);
    EXPECT_EQ(attachments[0][u"type"_s].toString(), u"application/pdf"_s);
    EXPECT_EQ(QByteArray::fromBase64(attachments[0][u"bytes"_s].toString().toLatin1()), test::readFile(pdf));
    EXPECT_EQ(attachments[1][u"name"_s].toString(), u"meting 1.bin"_s);
    EXPECT_EQ(QByteArray::fromBase64(attachments[1][u"bytes"_s].toString().toLatin1()), binary);
}

TEST_F(MailSend, AddressIsNeverAnOptionAndAFailedSendShowsTheProgramsError)
{
    // An address that looks like an option travels in the header only.
    MailOpdracht mail;
    // The address starts with '-', so a program taking it as an argument would read it as an
    // option. The .rcpt file and the missing log file show it was only a recipient.
    mail.aan = u"-X/tmp/log@example.nl"_s;
    mail.onderwerp = u"x"_s;
    verstuurMail(mail, sendmail);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"inbox/1.rcpt"_s)), 30000);
    EXPECT_EQ(test::readFile(dir.filePath(u"inbox/1.rcpt"_s)), "-X/tmp/log@example.nl");
    EXPECT_FALSE(QFile::exists(u"/tmp/log@example.nl"_s));

    // No recipient: said before the mail program starts; a refusal of the mail program in Dutch,
    // with what to do. The attachment stays.
    const QString file = dir.filePath(u"a.pdf"_s);
    test::writeFile(file, "x");
    mail.bijlagen = {file};
    const QString refusing = dir.filePath(u"weigert"_s);
    const QString started = dir.filePath(u"gestart"_s);
    // An empty or separators-only address gives kGeenMailAdres and the program never starts. For
    // the other cases the program runs and its standard error decides which Dutch reason is shown,
    // and an empty text gives the general one.
    const struct {
        QString aan;
        QByteArray says; // what the mail program writes to standard error before it fails
        QString reason;
    } cases[] = {
        {u""_s, "msmtp: no recipients found", kGeenMailAdres},
        {u" ; , "_s, "msmtp: no recipients found", kGeenMailAdres},
        {u"a@example.nl"_s, "msmtp: server message: 552 Error: Too much mail data", u"te groot"_s},
        {u"a@example.nl"_s, "msmtp: recipient address a@example.nl not accepted by the server", u"e-mailadres"_s},
        {u"a@example.nl"_s, "msmtp: cannot connect to mail.example.nl", u"niet bereikbaar"_s},
        {u"a@example.nl"_s, "", u"meldt een fout"_s},
    };
    for (const auto &c : cases) {
        QFile::remove(started);
        // The script marks that it ran, reads the message to its end, writes the case's text to
        // stderr and exits with 1.
        writeScript(refusing, "touch '" + started.toUtf8() + "'\ncat >/dev/null\necho '" + c.says + "' >&2\nexit 1\n");
        mail.aan = c.aan;
        try {
            verstuurMail(mail, refusing);
            ADD_FAILURE() << "sent";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(c.reason)) << e.text().toStdString();
            // The mail program's own name never reaches the message.
            EXPECT_FALSE(e.text().contains(u"msmtp"_s)) << e.text().toStdString();
        }
        // started exists only when the address holds a recipient. ' ; , ' is not empty after
        // trimming yet holds none, hence its separate test.
        EXPECT_EQ(QFile::exists(started), !c.aan.trimmed().isEmpty() && c.aan != u" ; , "_s) << c.aan.toStdString();
    }
    // A failed send leaves the attachment file in place.
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(MailSend, EveryAddressOfTheFieldIsARecipient)
{
    // A name with a comma is quoted in the To header, and a quoted name containing ';' is not
    // split.
    const struct {
        const char *field;
        const char *to; // as the receiving program reads the header
    } cases[] = {
        {"a@x.nl;b@y.nl", "a@x.nl, b@y.nl"},
        {"a@x.nl, b@y.nl", "a@x.nl, b@y.nl"},
        {"Naam <a@x.nl>; Twee Naam <b@y.nl>", "Naam <a@x.nl>, Twee Naam <b@y.nl>"},
        {" a@x.nl ;; b@y.nl; ", "a@x.nl, b@y.nl"},
        {"Jansen, Piet <a@x.nl>; \"Bakker; BV\" <b@y.nl>", "\"Jansen, Piet\" <a@x.nl>, \"Bakker; BV\" <b@y.nl>"},
    };
    // n follows the sink's numbering, which goes up by one for each message during the whole test.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        MailOpdracht mail;
        mail.aan = QString::fromUtf8(c.field);
        mail.onderwerp = u"x"_s;
        verstuurMail(mail, sendmail);
        ++n;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"inbox/%1.rcpt"_s.arg(n))), 30000);
        // Whatever the separators, names or quotes, the envelope holds the two bare addresses in
        // order.
        EXPECT_EQ(test::readFile(dir.filePath(u"inbox/%1.rcpt"_s.arg(n))), "a@x.nl\nb@y.nl");
        EXPECT_EQ(received(n)[u"to"_s].toString(), QString::fromUtf8(c.to));
    }
}

TEST_F(MailSend, LineBreaksNeverReachAHeaderOrTheEnvelope)
{
    // An address with a line break or a carriage return is refused with a message; nothing is sent.
    for (const QString &aan : {u"a@x.nl\nBcc: c@z.nl"_s, u"a@x.nl\r"_s, u"a@x.nl;\r\nb@y.nl"_s}) {
        // Each address below holds a CR or LF.
        MailOpdracht mail;
        mail.aan = aan;
        mail.onderwerp = u"x"_s;
        // Both ways out, sending and showing, must refuse the same addresses.
        for (const auto &send : std::initializer_list<std::function<void()>>{[&] { verstuurMail(mail, sendmail); },
                                                                             [&] { toonMail(mail); }}) {
            try {
                send();
                ADD_FAILURE() << "not refused: " << aan.toStdString();
            } catch (const Error &e) {
                // The refusal mentions the e-mail address.
                EXPECT_TRUE(e.text().contains(u"e-mailadres"_s)) << e.text().toStdString();
            }
        }
    }

    // A file whose name holds a line break goes as an attachment with a whole header.
    const QString file = dir.filePath(u"klusvel2024-0012\n.pdf"_s);
    test::writeFile(file, "%PDF-1.4\n");
    MailOpdracht mail;
    mail.aan = u"klant@example.nl"_s;
    mail.onderwerp = u"x"_s;
    mail.bijlagen = {file};
    verstuurMail(mail, sendmail);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"inbox/1.eml"_s)), 30000);
    // Exactly one message arrives, so the break in the file name neither split the message nor
    // added one.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"inbox/2.eml"_s)));
    EXPECT_EQ(test::readFile(dir.filePath(u"inbox/1.rcpt"_s)), "klant@example.nl");
    const QJsonArray attachments = received(1)[u"attachments"_s].toArray();
    ASSERT_EQ(attachments.size(), 1);
    // The line break in the file name is sent as '_'.
    EXPECT_EQ(attachments[0][u"name"_s].toString(), u"klusvel2024-0012_.pdf"_s);
    EXPECT_EQ(QByteArray::fromBase64(attachments[0][u"bytes"_s].toString().toLatin1()), "%PDF-1.4\n");
}

TEST(Mail, NoMailProgramGivesTheMessage)
{
    QString text;
    answerBox(text);
    // A program path that does not exist gives kMailProgrammaFout in a message box, not an
    // exception, and answerBox catches the box's text.
    verstuurMail(MailOpdracht{u"a@example.nl"_s, {}, {}, {}}, u"/nonexistent/sendmail"_s);
    EXPECT_EQ(text, kMailProgrammaFout);

    // XdgEmail is a settable global, restored afterwards so later tests use the real one.
    const QString saved = XdgEmail;
    XdgEmail = u"/nonexistent/xdg-email"_s;
    text.clear();
    answerBox(text);
    toonMail(MailOpdracht{});
    EXPECT_EQ(text, kMailProgrammaFout);
    XdgEmail = saved;
}

TEST(Mail, ShownMailGoesToTheDesktopsProgramAndMissingAttachmentsAreNamed)
{
    QTemporaryDir dir;
    const QString args = dir.filePath(u"args"_s);
    const QString handler = dir.filePath(u"handler"_s);
    const QString xdgEmail = dir.filePath(u"xdg-email"_s);
    const QString xdgMime = dir.filePath(u"xdg-mime"_s);
    // The fake xdg-email writes each argument followed by a '--' line into args, so the order and
    // exact text of the arguments can be compared.
    writeScript(xdgEmail, "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" + args.toUtf8() + "'\n");
    // The fake xdg-mime prints what handler holds, which lets each case choose the default mail
    // program.
    writeScript(xdgMime, "cat '" + handler.toUtf8() + "'\n");
    const QString savedEmail = XdgEmail, savedMime = XdgMime;
    XdgEmail = xdgEmail;
    XdgMime = xdgMime;

    const QString file = dir.filePath(u"klusvel1.pdf"_s);
    test::writeFile(file, "x");
    MailOpdracht mail;
    mail.aan = u"-klant@example.nl"_s;
    mail.onderwerp = u"Klusvel"_s;
    mail.tekst = mailTekst(u"A"_s, u"B"_s, u"C"_s);
    mail.bijlagen = {file};

    struct Case {
        QByteArray handler;
        bool told;
    };
    // With firefox.desktop as the handler a box is expected whose text names the attachment file;
    // with thunderbird.desktop no box is expected.
    for (const Case &c : {Case{"firefox.desktop\n", true}, Case{"thunderbird.desktop\n", false}}) {
        SCOPED_TRACE(c.handler.toStdString());
        QFile::remove(args);
        test::writeFile(handler, c.handler);
        QString text;
        if (c.told)
            answerBox(text);
        toonMail(mail);
        // toonMail may return before the script finishes, so the test waits until the last '--'
        // line is there.
        QTRY_VERIFY(QFile::exists(args) && test::readFile(args).endsWith("--\n"));
        // The mailto address comes last, after the options, and keeps its leading '-' inside the
        // URL.
        EXPECT_EQ(test::readFile(args), "--subject\n--\nKlusvel\n--\n--body\n--\nA\n\nB\n\nC\n\n--\n--attach\n--\n" +
                                            file.toUtf8() + "\n--\nmailto:-klant@example.nl\n--\n");
        if (c.told) {
            EXPECT_TRUE(text.contains(file)) << text.toStdString();
        }
    }
    XdgEmail = savedEmail;
    XdgMime = savedMime;
}

TEST(Mailbox, ControlCharactersNeverReachAFolderName)
{
    // Each line break, slash, backslash and tab becomes one '-' in the folder name.
    EXPECT_EQ(mailboxNaam(u"Jansen\nBV/A\\B\tC"_s), u"Jansen-BV-A-B-C"_s);
}

} // namespace
} // namespace klusvel
