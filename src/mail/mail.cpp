#include "mail/mail.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include "data/errors.h"
#include "data/meldingen.h"

namespace klusvel {

namespace {

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(void *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

template <typename To, typename From>
To *as(From *object)
{
    return reinterpret_cast<To *>(object);
}

QByteArray utf8(const QString &text) { return text.toUtf8(); }

/// A text that holds a control character (a line break, a carriage return, a tab...).
bool heeftStuurteken(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

/// An address field with a line break could add headers or recipients to the mail: it is refused.
void controleerAdres(const QString &aan)
{
    if (heeftStuurteken(aan))
        throw Error(QStringLiteral("Het e-mailadres van de opdrachtgever bevat een regelovergang of een ander "
                                   "stuurteken. Verbeter het e-mailadres; de mail is niet gemaakt."));
}

GMimePart *bijlage(const QString &pad)
{
    QFile file(pad);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(pad, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("%1: %2").arg(pad, file.errorString()));
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(pad, bytes);
    const QStringList delen = type.name().split(u'/');
    GMimePart *part = g_mime_part_new_with_type(utf8(delen.value(0, QStringLiteral("application"))).constData(),
                                                utf8(delen.value(1, QStringLiteral("octet-stream"))).constData());
    // A name that came from elsewhere may hold a control character, which no header can carry:
    // it goes as "_"; other characters the library writes encoded where needed.
    QString naam = QFileInfo(pad).fileName();
    for (QChar &c : naam)
        if (c.category() == QChar::Other_Control)
            c = u'_';
    g_mime_part_set_filename(part, utf8(naam).constData());
    g_mime_object_set_disposition(as<GMimeObject>(part), GMIME_DISPOSITION_ATTACHMENT);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

/// Runs `process` to its end without letting the user start anything meanwhile.
void wachtOp(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QString mailTekst(const QString &aanhef, const QString &regel, const QString &afsluiting)
{
    const QString cr(u'\r');
    return aanhef + cr + cr + regel + cr + cr + afsluiting + cr;
}

QStringList mailAdressen(const QString &veld)
{
    QStringList adressen;
    QString stuk;
    QString naam; // a name before a comma of its own, as in "Jansen, Piet <p@x.nl>"
    bool aanhalingstekens = false;
    int haken = 0;
    const auto sluit = [&] {
        const QString adres = stuk.trimmed();
        stuk.clear();
        if (adres.isEmpty())
            return;
        if (!adres.contains(u'@')) {
            naam = naam.isEmpty() ? adres : naam + QStringLiteral(", ") + adres;
            return;
        }
        if (!naam.isEmpty() && !adres.startsWith(u'"') && adres.contains(u'<'))
            adressen << u'"' + naam + QStringLiteral(", ") + adres.left(adres.indexOf(u'<')).trimmed() + u'"' + u' ' +
                            adres.mid(adres.indexOf(u'<'));
        else
            adressen << adres;
        naam.clear();
    };
    for (const QChar c : veld) {
        if (c == u'"')
            aanhalingstekens = !aanhalingstekens;
        else if (!aanhalingstekens && c == u'<')
            ++haken;
        else if (!aanhalingstekens && c == u'>' && haken > 0)
            --haken;
        if (!aanhalingstekens && haken == 0 && (c == u',' || c == u';')) {
            sluit();
            continue;
        }
        stuk += c;
    }
    sluit();
    return adressen;
}

QByteArray bouwMail(const MailOpdracht &mail)
{
    controleerAdres(mail.aan);
    initGMime();
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    InternetAddressList *to = g_mime_message_get_to(message.get());
    // Every address of the field is a recipient.
    for (const QString &adres : mailAdressen(mail.aan)) {
        GPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, utf8(adres).constData()));
        bool genomen = false;
        for (int i = 0; parsed && i < internet_address_list_length(parsed.get()); ++i) {
            InternetAddress *a = internet_address_list_get_address(parsed.get(), i);
            if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
                internet_address_list_add(to, a);
                genomen = true;
            }
        }
        if (!genomen) {
            GPtr<InternetAddress> kaal(internet_address_mailbox_new(nullptr, utf8(adres).constData()));
            internet_address_list_add(to, kaal.get());
        }
    }
    g_mime_message_set_subject(message.get(), utf8(mail.onderwerp).constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    char *id = g_mime_utils_generate_message_id("klusvel.local");
    g_mime_message_set_message_id(message.get(), id);
    g_free(id);

    // The text's carriage returns are its line breaks.
    QString tekst = mail.tekst;
    tekst.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    GPtr<GMimeTextPart> body(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(body.get(), "utf-8");
    g_mime_text_part_set_text(body.get(), utf8(tekst).constData());
    g_mime_object_encode(as<GMimeObject>(body.get()), GMIME_ENCODING_CONSTRAINT_7BIT);

    if (mail.bijlagen.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), as<GMimeObject>(body.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), as<GMimeObject>(body.get()));
        for (const QString &pad : mail.bijlagen) {
            GPtr<GMimePart> part(bijlage(pad));
            g_mime_multipart_add(mixed.get(), as<GMimeObject>(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), as<GMimeObject>(mixed.get()));
    }

    GMimeFormatOptions *options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_UNIX);
    char *text = g_mime_object_to_string(as<GMimeObject>(message.get()), options);
    g_mime_format_options_free(options);
    QByteArray bytes(text);
    g_free(text);
    return bytes;
}

namespace {

/// What the user is told when the mail program refused the mail: in Dutch, with what to do. The
/// program's own words go to standard error.
QString verzendFout(const QString &programma)
{
    std::fprintf(stderr, "klusvel: sending mail failed: %s\n", qPrintable(programma));
    const QString tekst = programma.toLower();
    if (tekst.contains(QStringLiteral("552")) || tekst.contains(QStringLiteral("too much")) ||
        tekst.contains(QStringLiteral("too large")) || tekst.contains(QStringLiteral("size")))
        return QStringLiteral("De mail is niet verstuurd: de mailserver vindt hem te groot. Stuur minder of kleinere "
                              "bijlagen mee.");
    if (tekst.contains(QStringLiteral("recipient")) || tekst.contains(QStringLiteral("550")) ||
        tekst.contains(QStringLiteral("553")))
        return QStringLiteral("De mail is niet verstuurd: de mailserver weigert het e-mailadres. Controleer het "
                              "e-mailadres van de opdrachtgever.");
    if (tekst.contains(QStringLiteral("auth")) || tekst.contains(QStringLiteral("connect")) ||
        tekst.contains(QStringLiteral("host")))
        return QStringLiteral("De mail is niet verstuurd: de mailserver is niet bereikbaar of weigert de aanmelding. "
                              "Controleer de verbinding en de instellingen van het mailprogramma.");
    return QStringLiteral("De mail is niet verstuurd: het mailprogramma meldt een fout. Controleer de instellingen "
                          "van het mailprogramma en probeer het opnieuw.");
}

} // namespace

void verstuurMail(const MailOpdracht &mail, const QString &sendmail)
{
    // Without an address there is nobody to send it to: said before the mail program starts.
    if (mailAdressen(mail.aan).isEmpty())
        throw Error(kGeenMailAdres);
    const QByteArray bericht = bouwMail(mail);
    QProcess process;
    // The recipients come from the message's headers, never from the command line, so no address
    // can act as an option; -i keeps a line of one dot in the text.
    process.start(sendmail, {QStringLiteral("-t"), QStringLiteral("-i")});
    if (!process.waitForStarted(10000)) {
        Toon_Melding(kMailProgrammaFout);
        return;
    }
    process.write(bericht);
    process.closeWriteChannel();
    wachtOp(process);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        std::fprintf(stderr, "klusvel: %s: no answer\n", qPrintable(sendmail));
        throw Error(QStringLiteral("De mail is niet verstuurd: het mailprogramma antwoordt niet. Controleer de "
                                   "verbinding en probeer het opnieuw."));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString fout = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (fout.isEmpty())
            fout = QStringLiteral("%1: exit code %2").arg(sendmail).arg(process.exitCode());
        throw Error(verzendFout(fout));
    }
}

bool mailProgrammaNeemtBijlagen()
{
    QProcess query;
    query.start(XdgMime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(5000))
        return false;
    const QString desktop = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().toLower();
    // The mail programs that take the files xdg-email names; others get a bare mailto: link.
    for (const char *program : {"thunderbird", "icedove", "evolution", "kmail"})
        if (desktop.contains(QLatin1StringView(program)))
            return true;
    return false;
}

void toonMail(const MailOpdracht &mail)
{
    controleerAdres(mail.aan);
    QStringList args;
    QString tekst = mail.tekst;
    tekst.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    args << QStringLiteral("--subject") << mail.onderwerp << QStringLiteral("--body") << tekst;
    for (const QString &pad : mail.bijlagen)
        args << QStringLiteral("--attach") << pad;
    // As a mailto: address, so an address can never be taken for an option; every address of the
    // field a recipient.
    QStringList adressen;
    for (const QString &adres : mailAdressen(mail.aan))
        adressen << QString::fromLatin1(QUrl::toPercentEncoding(adres, "@"));
    if (!adressen.isEmpty())
        args << QStringLiteral("mailto:") + adressen.join(u',');
    if (!QProcess::startDetached(XdgEmail, args)) {
        Toon_Melding(kMailProgrammaFout);
        return;
    }
    if (!mail.bijlagen.isEmpty() && !mailProgrammaNeemtBijlagen())
        Toon_Melding(QStringLiteral("Het e-mailprogramma neemt geen bijlagen over. Voeg deze bestanden zelf toe:\n") +
                     mail.bijlagen.join(u'\n'));
}

} // namespace klusvel
