/*
 * Fetches a small control file from an https update server, checks it, and downloads the file it
 * names into a target folder. TWebUpdate drives two asynchronous requests in turn: checkForUpdate
 * fetches the control file, and controlFinished parses it into m_control and emits checked. Only
 * after that does download work. It streams the reply through consume into a QSaveFile, hashing
 * and counting the bytes, and downloadFinished commits the file only when size and SHA-256 match.
 * m_reply and m_file are shared by both phases, and stopReply clears them before each new request;
 * cancel stops one without any signal.
 */
#include "shell/update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVersionNumber>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/inifile.h"
#include "data/savefile.h"
#include "shell/basisfolder.h"

namespace klusvel {

namespace {

// The control file is a few lines; anything much larger is not one.
constexpr qint64 kMaxControlSize = 64 * 1024;
// Passed to setTransferTimeout: a reply that moves no data for 30 seconds is aborted and finishes
// with an error, which the finished handlers report.
constexpr int kTransferTimeoutMs = 30000;

// Puts the wizard's "no update on server" text before the reason, so a malformed control file
// reads as a missing update followed by why.
QString onbruikbaar(const QString &reden) { return UpdateTekst::GeenUpdateOpServer + u'\n' + reden; }

// GeenVerbinding ends in "of" and is followed by GeenUpdateOpServer, so the two read as one
// sentence; a blank line and the network's own error text come after.
QString geenVerbinding(const QString &reden)
{
    return UpdateTekst::GeenVerbinding + u'\n' + UpdateTekst::GeenUpdateOpServer + QStringLiteral("\n\n") + reden;
}

// The file name comes from the server: it must name a visible file in the target folder and
// nothing else (a hidden one in the home folder could be a shell's start-up file).
bool isPlainFileName(const QString &name)
{
    // Refuses an empty name, a leading dot (which also covers "." and ".."), either slash and NUL,
    // so the name cannot leave the folder: "../x" and "a\b" fail, while "klusvel" passes.
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

// `name` in `folder`, or "name (2)", "name (3)", ... when a file of that name is there: a download
// never replaces a file of the user's.
QString freeName(const QDir &folder, const QString &name)
{
    // Tries the plain name first, then "name (2)", "name (3)" and so on, until a name is neither
    // an existing file nor a symlink. isSymLink is checked on its own because exists follows
    // links: a dangling link reports false, but writing to it would create its target.
    QString candidate = folder.absoluteFilePath(name);
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder.absoluteFilePath(QStringLiteral("%1 (%2)").arg(name).arg(n));
    return candidate;
}

// fromString stops at the first character it cannot read and reports where in suffix. Requiring
// suffix to reach the end rejects trailing text such as "1.2beta". normalized drops trailing
// zeros, so "1.0" and "1.0.0" compare equal.
QVersionNumber parseVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(trimmed, &suffix);
    if (version.isNull() || suffix != trimmed.size())
        throw Error(QStringLiteral("Ongeldig versienummer: \"%1\"").arg(text));
    return version.normalized();
}

// Accepts only a valid URL with a host and the https scheme in any letter case. The error quotes
// the caller's text, so the user sees what they entered rather than the parsed URL.
QUrl httpsUrl(const QUrl &url, const QString &address)
{
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        throw Error(QStringLiteral("Het adres van de update server moet een https-adres zijn: \"%1\".\n"
                                   "Updates worden alleen over een beveiligde verbinding opgehaald.")
                        .arg(address));
    return url;
}

} // namespace

// Reads key=value lines. Blank lines, comments, section headers and lines without "=" are skipped.
// Keys are lower-cased, so "SHA256" and "sha256" match. A repeated key overwrites the earlier one,
// except Nieuw, whose values are joined with newlines. Size and SHA-256 stay text until every line
// is read and are then checked.
UpdateControl parseUpdateControl(const QByteArray &text)
{
    UpdateControl control;
    QString size;
    QString sha;
    // Splitting on "\n" and trimming each line also strips the "\r" of CRLF files.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        // The split is at the first "=", so a value may itself contain "=".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"version")
            control.version = value;
        else if (key == u"file")
            control.fileName = value;
        else if (key == u"size")
            size = value;
        else if (key == u"sha256")
            sha = value;
        else if (key == u"path")
            control.path = value;
        else if (key == u"nieuw")
            control.nieuw += (control.nieuw.isEmpty() ? QString() : QStringLiteral("\n")) + value;
    }

    if (control.version.isEmpty())
        throw Error(onbruikbaar(QStringLiteral("Het controlebestand noemt geen versie.")));
    // Used only for validation: it throws when the version is not a plain dotted number; the text
    // itself is kept as written.
    parseVersion(control.version);
    if (control.fileName.isEmpty() || control.path.isEmpty())
        throw Error(UpdateTekst::GeenBestanden);
    if (!isPlainFileName(control.fileName))
        throw Error(onbruikbaar(QStringLiteral("Ongeldige bestandsnaam: \"%1\"").arg(control.fileName)));
    bool ok = false;
    control.size = size.toLongLong(&ok);
    // toLongLong fails on empty text, so a missing Size throws too; "Size=0" and "Size=-5" are
    // refused as well.
    if (!ok || control.size <= 0)
        throw Error(onbruikbaar(QStringLiteral("Ongeldige bestandsgrootte: \"%1\"").arg(size)));
    // Exactly 64 hex digits, which fromHex turns into the 32 raw bytes that downloadFinished
    // compares against the hash.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(sha).hasMatch())
        throw Error(onbruikbaar(QStringLiteral("Ongeldige SHA-256: \"%1\"").arg(sha)));
    control.sha256 = QByteArray::fromHex(sha.toLatin1());
    return control;
}

// Both sides go through parseVersion, so an invalid one throws instead of being compared. "1.10"
// against "1.9" gives a positive result because 10 > 9 as numbers.
int compareVersions(const QString &a, const QString &b)
{
    return QVersionNumber::compare(parseVersion(a), parseVersion(b));
}

QUrl updateControlUrl(const QString &server)
{
    QUrl url = httpsUrl(QUrl(server.trimmed(), QUrl::StrictMode), server);
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + kUpdateControlPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString updateServerAddress()
{
    // Reads the settings file on each call; trimming keeps stray spaces from making the address
    // invalid.
    return IniFile(settingsFile()).readString(kUpdateSectie, kUpdateServerSleutel, QString()).trimmed();
}

QString programVersion() { return QStringLiteral(KLUSVEL_VERSION); }

// Falls back to the home folder when the platform reports no download location or the location is
// not an existing directory.
QString updateTargetFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

// Starts with the program's version, the default SSL configuration and the default target folder.
// The server stays empty until setServer is called, and until then checkForUpdate fails with
// GeenServer.
TWebUpdate::TWebUpdate(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_currentVersion(programVersion()),
      m_ssl(QSslConfiguration::defaultConfiguration()), m_targetFolder(updateTargetFolder())
{
    setObjectName(QStringLiteral("WebUpdate1"));
}

TWebUpdate::~TWebUpdate() { stopReply(); }

// Copies m_ssl and forces VerifyPeer on the copy, so setSslConfiguration can change which
// certificates are accepted but cannot switch verification off. AlwaysNetwork bypasses any cache,
// so a stale control file is never used.
QNetworkReply *TWebUpdate::get(const QUrl &url)
{
    QNetworkRequest request(url);
    QSslConfiguration ssl = m_ssl;
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    // Never follow a redirect from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUpdateAgent);
    request.setTransferTimeout(kTransferTimeoutMs);
    return m_nam->get(request);
}

// Disconnects before aborting because abort makes the reply emit finished. Without the disconnect,
// controlFinished or downloadFinished would run and emit failed for a request the caller stopped.
// deleteLater is used because this can run inside one of the reply's own signals.
void TWebUpdate::stopReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file) {
        // Cancelling and destroying the QSaveFile discards its temporary file; nothing was ever
        // written under the target name.
        m_file->cancelWriting();
        m_file.reset(); // an uncommitted save file leaves the target untouched
    }
}

void TWebUpdate::cancel() { stopReply(); }

void TWebUpdate::checkForUpdate()
{
    stopReply();
    // Cleared first, so a download after a failed check refuses to run instead of using an older
    // control file.
    m_haveControl = false;
    if (m_server.trimmed().isEmpty()) {
        emit failed(UpdateTekst::GeenServer.arg(QDir::toNativeSeparators(settingsFile())));
        return;
    }
    QUrl url;
    try {
        url = updateControlUrl(m_server);
    } catch (const Error &e) {
        emit failed(e.text());
        return;
    }
    m_reply = get(url);
    // Caps the control file: once more than kMaxControlSize bytes have arrived, the reply is
    // aborted and finishes with OperationCanceledError, which is reported below as too large. The
    // m_reply check skips the abort when the reply was already taken.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxControlSize && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &TWebUpdate::controlFinished);
}

// Clearing m_reply makes busy() false. deleteLater is used because the caller is inside the
// reply's finished signal and still reads its error and data. The result is null when stopReply
// already cleared the reply, or when the QPointer nulled itself on deletion.
QNetworkReply *TWebUpdate::takeFinishedReply()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (reply)
        reply->deleteLater();
    return reply;
}

void TWebUpdate::controlFinished()
{
    QNetworkReply *reply = takeFinishedReply();
    if (!reply)
        return;
    // A 404 means the server has no control file, so it is reported as no update rather than as a
    // connection failure.
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        emit failed(UpdateTekst::GeenUpdateOpServer);
        return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        emit failed(onbruikbaar(QStringLiteral("Het controlebestand is te groot.")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        emit failed(geenVerbinding(reply->errorString()));
        return;
    }
    try {
        // m_haveControl is set only after both parsing and comparing succeed, so a control file
        // that throws leaves download refusing to run.
        m_control = parseUpdateControl(reply->readAll());
        const bool nieuwer = compareVersions(m_control.version, m_currentVersion) > 0;
        m_haveControl = true;
        emit checked(nieuwer);
    } catch (const Error &e) {
        emit failed(e.text());
    }
}

// Requires a successful check. Path is resolved against the control file's URL: "klusvel-1.1.0"
// lands next to klusvel.INF, and "/download/x" is taken from the host root. The result is checked
// for https again, so Path cannot lead to http.
void TWebUpdate::download()
{
    stopReply();
    const auto fail = [this](const QString &reden) { emit failed(UpdateTekst::DownloadMislukt + u'\n' + reden); };
    if (!m_haveControl) {
        fail(UpdateTekst::GeenBestanden);
        return;
    }
    QUrl url;
    try {
        const QUrl base = updateControlUrl(m_server);
        url = httpsUrl(base.resolved(QUrl(m_control.path)), m_control.path);
    } catch (const Error &e) {
        fail(e.text());
        return;
    }

    // A free name is chosen and a QSaveFile opened on it; nothing appears under that name until
    // commitComplete.
    const QString target = freeName(QDir(m_targetFolder), m_control.fileName);
    m_file = std::make_unique<QSaveFile>(target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString reden = QStringLiteral("%1 kan niet geschreven worden: %2").arg(target, m_file->errorString());
        m_file.reset();
        fail(reden);
        return;
    }
    // Per-download state is reset before the request because consume adds to all three.
    m_hash.reset();
    m_received = 0;
    m_failure.clear();
    m_reply = get(url);
    connect(m_reply, &QNetworkReply::readyRead, this, &TWebUpdate::downloadReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TWebUpdate::downloadFinished);
}

// Keeps only the first reason, so later chunks and the finished handler do not overwrite why the
// download stopped.
void TWebUpdate::failDownload(const QString &message)
{
    if (m_failure.isEmpty())
        m_failure = message;
}

// Does nothing once a failure is recorded or the file is gone. Bytes are counted before hashing
// and writing, so excess data never reaches disk: with Size=4711, a chunk that takes the total to
// 5000 is dropped whole.
void TWebUpdate::consume(QNetworkReply *reply)
{
    if (!m_file || !m_failure.isEmpty())
        return;
    const QByteArray data = reply->readAll();
    m_received += data.size();
    if (m_received > m_control.size) {
        failDownload(
            QStringLiteral("Het bestand is groter dan het controlebestand opgeeft (%1 bytes).").arg(m_control.size));
        return;
    }
    m_hash.addData(data);
    if (m_file->write(data) != data.size()) {
        failDownload(
            QStringLiteral("%1 kan niet geschreven worden: %2").arg(m_file->fileName(), m_file->errorString()));
        return;
    }
    emit progress(m_received, m_control.size);
}

// Aborting makes the reply emit finished, so downloadFinished still runs and reports m_failure.
void TWebUpdate::downloadReadyRead()
{
    if (!m_reply)
        return;
    consume(m_reply);
    if (!m_failure.isEmpty())
        m_reply->abort(); // finishes the reply, which then reports m_failure
}

// Reads the last data only on success, then takes ownership of the file so that m_file is empty
// whatever happens next. The checks run in order and the first reason wins: recorded failure,
// network error, byte count, hash, commit. A reply cut off at 4000 of 4711 bytes with no network
// error fails on the count before the hash is looked at.
void TWebUpdate::downloadFinished()
{
    QNetworkReply *reply = takeFinishedReply();
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError)
        consume(reply); // whatever came with the last packet
    std::unique_ptr<QSaveFile> file = std::move(m_file);

    QString reden = m_failure;
    if (reden.isEmpty() && reply->error() != QNetworkReply::NoError)
        reden = reply->errorString();
    if (reden.isEmpty() && m_received != m_control.size)
        reden = QStringLiteral("Het bestand is onvolledig: %1 van %2 bytes.").arg(m_received).arg(m_control.size);
    if (reden.isEmpty() && m_hash.result() != m_control.sha256)
        reden = QStringLiteral("De SHA-256 van het gedownloade bestand klopt niet met het controlebestand; "
                               "er is niets ge\u00efnstalleerd.");
    // Reached only when size and hash match, so the file appears under its name only after it has
    // been verified.
    if (reden.isEmpty() && !commitComplete(*file))
        reden = QStringLiteral("%1 kan niet geschreven worden: %2").arg(file->fileName(), file->errorString());
    if (!reden.isEmpty()) {
        file->cancelWriting();
        emit failed(UpdateTekst::DownloadMislukt + u'\n' + reden);
        return;
    }
    // installed receives the actual path, which may carry a " (2)" suffix from freeName.
    emit installed(file->fileName());
}

} // namespace klusvel
