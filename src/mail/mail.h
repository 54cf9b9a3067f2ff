#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace klusvel {

/// A mail to a client: recipient (may be empty), subject, text and the files to attach.
struct MailOpdracht {
    QString aan;
    QString onderwerp;
    QString tekst;
    QStringList bijlagen;
};

/// The message when no mail program can be started.
inline const QString kMailProgrammaFout = QStringLiteral("E-mailprogramma kan niet gestart worden!");

/// The message when a mail is to be sent to a client that has no e-mail address.
inline const QString kGeenMailAdres = QStringLiteral("De opdrachtgever heeft geen e-mailadres. Vul het e-mailadres van "
                                                     "de opdrachtgever in en verstuur de mail opnieuw.");

/// The programs that hand a mail to the user's own mail program; tests point them elsewhere.
inline QString XdgEmail = QStringLiteral("xdg-email");
inline QString XdgMime = QStringLiteral("xdg-mime");

/// The mail's text: greeting, an empty line, the line, an empty line, the closing; each break a
/// carriage return, as the office has always sent it (the message turns them into line breaks).
QString mailTekst(const QString &aanhef, const QString &regel, const QString &afsluiting);

/// The addresses of a client's e-mail field, as offices fill it in: separated by "," or ";" (not
/// inside quotes or angle brackets), each "a@x.nl" or "Naam <a@x.nl>". A part without "@" is a
/// name that held a comma ("Jansen, Piet <p@x.nl>").
QStringList mailAdressen(const QString &veld);

/// The whole MIME message, lines ending in a line feed (the sendmail interface's own form; the mail
/// program puts CRLF on the wire). Attachments are read now and typed by their contents and name.
/// Throws Error when an attachment cannot be read, or when the address field holds a line break or
/// another control character (it could add headers or recipients).
QByteArray bouwMail(const MailOpdracht &mail);

/// Sends the mail at once through the sendmail interface at `sendmail`, which takes the recipients
/// from the message's own headers. Throws Error with kGeenMailAdres when there is no address;
/// shows kMailProgrammaFout when the program cannot be started; throws Error with a Dutch reason
/// when the send fails (the program's own message goes to standard error). The user's input waits while
/// the mail goes out; the window keeps painting.
void verstuurMail(const MailOpdracht &mail, const QString &sendmail);

/// Hands the mail to the user's mail program to show and edit. When that program does not take
/// attachments this way, the user is told which files to attach.
void toonMail(const MailOpdracht &mail);

/// True when the desktop's mail program takes attachments handed over by xdg-email.
bool mailProgrammaNeemtBijlagen();

} // namespace klusvel
