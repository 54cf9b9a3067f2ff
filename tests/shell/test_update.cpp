// The update engine and wizard against a local https server with a certificate made for the run.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "data/errors.h"
#include "data/globals.h"
#include "data/inifile.h"
#include "shell/twebupdatewizard.h"
#include "shell/update.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

// A small https server: answers GET requests from a table of paths, one request per connection.
class TestHttpsServer final : public QObject {
public:
    // Serves on a local port chosen at listen time, with the given certificate and key; no
    // certificate is asked of the client.
    TestHttpsServer(const QSslCertificate &certificate, const QSslKey &key)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate);
        ssl.setPrivateKey(key);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        // Counted as soon as a connection arrives and before any request is read, so a zero count
        // shows that nothing connected.
        connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++connections; });
        // Hands each waiting connection to serve() as it arrives.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (m_server.hasPendingConnections())
                serve(m_server.nextPendingConnection());
        });
        // Port 0 lets the system choose a free port, which address() and port() then report.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            ADD_FAILURE() << "test server cannot listen: " << m_server.errorString().toStdString();
    }

    // An address given by IP, matching the IP name in the test certificate.
    QString address() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    // Adds or replaces the answer for a path; tests put the same path again between cases.
    void put(const QString &path, const QByteArray &body) { m_files.insert(path, body); }

    // Read by the plain-http test to prove the server was never reached.
    int connections = 0;
    // Requested paths in order, so tests can check which files were fetched.
    QStringList requests;

private:
    void serve(QTcpSocket *socket)
    {
        // The bytes of one request collect over several readyRead calls; the lambda shares the
        // buffer, so it lives as long as the connection.
        auto buffer = std::make_shared<QByteArray>();
        // The socket deletes itself once either side has closed it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Waits for the blank line that ends the headers; a request body is never read.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The request line is method, path and protocol separated by spaces; a line without a
            // second part gives an empty path, which matches nothing.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            requests << path;
            QByteArray answer;
            // A known path gets 200 with the body and its exact length, and anything else gets 404
            // with no body; both close the connection, so each connection serves one request.
            if (m_files.contains(path)) {
                const QByteArray &body = m_files.value(path);
                answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            } else {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            }
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
    QHash<QString, QByteArray> m_files;
};

// The certificate of the test server, made once for the whole run.
struct TestCertificate {
    // Holds the key and certificate files and is removed when the object goes, at the end of the
    // run.
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;

    TestCertificate()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                       QStringLiteral("-out"), QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // On failure the test fails and the certificate and key stay null, so later connections
        // fail as well.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(dir.filePath(QStringLiteral("cert.pem")));
        if (!certificates.isEmpty())
            certificate = certificates.first();
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        if (keyFile.open(QIODevice::ReadOnly))
            key = QSslKey(&keyFile, QSsl::Ec);
    }

    // Made on first use and kept for the whole run, so openssl runs only once however many tests
    // need it.
    static TestCertificate &get()
    {
        static TestCertificate instance;
        return instance;
    }
};

// The default settings plus the test certificate as an authority, so the self-signed server passes
// verification.
QSslConfiguration trustingTestServer()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificate(TestCertificate::get().certificate);
    return ssl;
}

// Size and SHA256 default to the payload's length and hex hash; a declaredHash or a non-negative
// size replaces them, so for payload "x" the file reads Size=1.
QByteArray controlFile(const QString &version, const QByteArray &payload, const QByteArray &declaredHash = {},
                       const QString &path = QStringLiteral("/download/klusvel-new"), qint64 size = -1)
{
    const QByteArray hash =
        declaredHash.isEmpty() ? QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() : declaredHash;
    return "[Update]\nVersion=" + version.toUtf8() +
           "\nFile=klusvel\nSize=" + QByteArray::number(size < 0 ? payload.size() : size) + "\nSHA256=" + hash +
           "\nPath=" + path.toUtf8() + "\nNieuw=Snellere synchronisatie\nNieuw=Nieuwe rapporten\n";
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to
// real contents.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The wizard's engine on the test server, as the program of version 1.0.0.
void pointAtTestServer(TWebUpdateWizard &wizard, const TestHttpsServer &server)
{
    wizard.WebUpdate1->setServer(server.address());
    wizard.WebUpdate1->setCurrentVersion(QStringLiteral("1.0.0"));
    wizard.WebUpdate1->setSslConfiguration(trustingTestServer());
}

class UpdateTest : public klusvel::test::ProgramTest {
protected:
    // server is built in the initializer list before the engine is pointed at it; members are made
    // in the order server, target, engine and destroyed in reverse.
    UpdateTest() : server(TestCertificate::get().certificate, TestCertificate::get().key)
    {
        engine.setServer(server.address());
        engine.setCurrentVersion(QStringLiteral("1.0.0"));
        engine.setSslConfiguration(trustingTestServer());
        // Downloads go into a temporary folder that is removed after each test.
        engine.setTargetFolder(target.path());
    }

    /// Runs a check and waits for its answer; returns the failure text, or empty when it answered.
    QString check(bool *nieuwer = nullptr)
    {
        // The checked signal carries whether the server's version is newer, read from its first
        // emission.
        QSignalSpy checked(&engine, &TWebUpdate::checked);
        const QString failure = waitFor([this] { engine.checkForUpdate(); }, checked);
        if (!checked.isEmpty() && nieuwer)
            *nieuwer = checked.first().first().toBool();
        return failure;
    }

    /// Downloads what the last check found; returns the failure text, or empty when installed.
    QString download(QString *installedPath = nullptr)
    {
        // The installed signal carries the path the file was saved under.
        QSignalSpy installed(&engine, &TWebUpdate::installed);
        const QString failure = waitFor([this] { engine.download(); }, installed);
        if (!installed.isEmpty() && installedPath)
            *installedPath = installed.first().first().toString();
        return failure;
    }

    /// Starts `work` and waits until it succeeded (`success` caught a signal) or failed; returns the
    /// failure text.
    QString waitFor(const std::function<void()> &work, QSignalSpy &success)
    {
        // The spies exist before work() runs, so an answer emitted during the call itself is still
        // caught.
        QSignalSpy failed(&engine, &TWebUpdate::failed);
        work();
        const auto answered = [&] { return !success.isEmpty() || !failed.isEmpty(); };
        // Waits up to ten seconds, and only when no answer came during the call; a timeout fails
        // the test and returns an empty text.
        if (!answered()) {
            EXPECT_TRUE(QTest::qWaitFor(answered, 10000));
        }
        // Only the first failure text is returned.
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }

    // Hidden files are included, so a leftover dot-file would show.
    QStringList filesInTarget() const { return QDir(target.path()).entryList(QDir::Files | QDir::Hidden); }

    TestHttpsServer server;
    QTemporaryDir target;
    TWebUpdate engine;
};

} // namespace

TEST(UpdateVersions, ComparesDottedNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    // Missing parts count as zero (1.0 equals 1.0.0), parts compare as numbers (1.10 is above 1.9,
    // and 1.0.0 is below 1.11), and surrounding spaces are ignored.
    const Case cases[] = {
        {"1.0.0", "1.0.0", 0}, {"1.0", "1.0.0", 0},  {"1.0.1", "1.0.0", 1}, {"1.10", "1.9", 1},
        {"2", "1.99.99", 1},   {"0.9", "1.0.0", -1}, {" 1.1 ", "1.1", 0},   {"1.0.0", "1.11", -1},
    };
    for (const Case &c : cases) {
        const int result = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    // An empty string, letters, a prefix or a suffix all throw Error.
    for (const char *bad : {"", "1.a", "v1.0", "1.0-beta"})
        EXPECT_THROW(compareVersions(QString::fromLatin1(bad), QStringLiteral("1.0")), Error) << bad;
}

TEST(UpdateControlFile, ReadsEveryField)
{
    const QByteArray payload("new program");
    // A comment line ending in CRLF before the fields is skipped.
    const UpdateControl control = parseUpdateControl("; comment\r\n" + controlFile(QStringLiteral("1.2.0"), payload));
    EXPECT_EQ(control.version, QStringLiteral("1.2.0"));
    EXPECT_EQ(control.fileName, QStringLiteral("klusvel"));
    EXPECT_EQ(control.size, payload.size());
    // The hash is kept as raw bytes, not as the file's hex text.
    EXPECT_EQ(control.sha256, QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
    EXPECT_EQ(control.path, QStringLiteral("/download/klusvel-new"));
    // Repeated Nieuw lines are joined with newlines, in the order they appear in the file.
    EXPECT_EQ(control.nieuw, QStringLiteral("Snellere synchronisatie\nNieuwe rapporten"));
}

TEST(UpdateControlFile, RefusesWhatCannotBeInstalledSafely)
{
    // A valid file for payload "x", so its Size line reads Size=1.
    const QByteArray good = controlFile(QStringLiteral("1.2.0"), "x");
    struct Case {
        QByteArray from;
        QByteArray to;
        QString message;
    };
    // Each case alters one piece of the valid file, and an empty replacement removes that piece; a
    // file without a Version key counts as no update on the server.
    const Case cases[] = {
        {"Version=1.2.0", "Versie=1.2.0", UpdateTekst::GeenUpdateOpServer},
        {"Version=1.2.0", "Version=nieuw", QStringLiteral("Ongeldig versienummer")},
        {"File=klusvel", "", UpdateTekst::GeenBestanden},
        {"Path=/download/klusvel-new", "", UpdateTekst::GeenBestanden},
        {"File=klusvel", "File=../klusvel", QStringLiteral("Ongeldige bestandsnaam")},
        {"File=klusvel", "File=/usr/bin/klusvel", QStringLiteral("Ongeldige bestandsnaam")},
        {"File=klusvel", "File=..", QStringLiteral("Ongeldige bestandsnaam")},
        {"File=klusvel", "File=.profile", QStringLiteral("Ongeldige bestandsnaam")},
        {"Size=1", "Size=0", QStringLiteral("Ongeldige bestandsgrootte")},
        {"Size=1", "Size=veel", QStringLiteral("Ongeldige bestandsgrootte")},
        {"SHA256=", "SHA256=zz", QStringLiteral("Ongeldige SHA-256")},
    };
    for (const Case &c : cases) {
        QByteArray text = good;
        // Every occurrence is replaced, so SHA256=zz puts two non-hex characters before the real
        // hash.
        text.replace(c.from, c.to);
        try {
            parseUpdateControl(text);
            // Reached only if parsing accepted the altered file.
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(c.message)) << e.text().toStdString();
        }
    }
}

TEST(UpdateControlFile, AddressMustBeHttps)
{
    // The control file's path is appended after any path already in the address, and a trailing
    // slash is not doubled.
    EXPECT_EQ(updateControlUrl(QStringLiteral("https://updates.example.nl")).toString(),
              QStringLiteral("https://updates.example.nl/download/klusvel.INF"));
    EXPECT_EQ(updateControlUrl(QStringLiteral("https://example.nl:8443/klusvel/")).toString(),
              QStringLiteral("https://example.nl:8443/klusvel/download/klusvel.INF"));
    // Anything but an https address with a host throws, including an address with no scheme and an
    // empty string.
    for (const char *bad : {"http://updates.example.nl", "ftp://example.nl", "updates.example.nl", "", "https://"})
        EXPECT_THROW(updateControlUrl(QString::fromLatin1(bad)), Error) << bad;
}

TEST(UpdateControlFile, ServerAddressComesFromTheSettingsFile)
{
    test::BaseFolder base;
    // A fresh data folder that has no klusvel.ini.
    paths().Datapad = base.dataPath();
    EXPECT_EQ(updateServerAddress(), QString()); // no server of the program's own
    // The Server key in the UPDATE section of klusvel.ini in the data folder supplies the address.
    IniFile(paths().Datapad + QStringLiteral("klusvel.ini"))
        .writeString(QStringLiteral("UPDATE"), QStringLiteral("Server"), QStringLiteral("https://intern.example.nl"));
    EXPECT_EQ(updateServerAddress(), QStringLiteral("https://intern.example.nl"));
}

TEST_F(UpdateTest, WithoutAServerTheWizardSaysWhereToSetOne)
{
    test::BaseFolder base;
    paths().Datapad = base.dataPath();
    // A wizard on the fresh data folder has no server to check.
    TWebUpdateWizard wizard;
    EXPECT_EQ(wizard.WebUpdate1->server(), QString());
    // Next goes straight to the message page, which names the settings file, without making any
    // request.
    wizard.ButtonVolgende->click();
    EXPECT_EQ(wizard.currentPage(), wizard.PageMelding);
    EXPECT_EQ(wizard.LabelMelding->text(),
              UpdateTekst::GeenServer.arg(base.dataPath() + QStringLiteral("klusvel.ini")));
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(UpdateTest, NewerVersionIsDownloadedIntoTheTargetFolder)
{
    // A payload of 300003 bytes, so the final progress report must reach that count.
    const QByteArray payload = QByteArray(300000, 'k') + "end";
    server.put(kUpdateControlPath, controlFile(QStringLiteral("1.1.0"), payload));
    server.put(QStringLiteral("/download/klusvel-new"), payload);

    // Starts false, so only the signal can make it true.
    bool nieuwer = false;
    ASSERT_EQ(check(&nieuwer), QString());
    EXPECT_TRUE(nieuwer);
    EXPECT_EQ(engine.control().version, QStringLiteral("1.1.0"));

    QSignalSpy progress(&engine, &TWebUpdate::progress);
    QString path;
    ASSERT_EQ(download(&path), QString());
    EXPECT_EQ(path, QDir(target.path()).filePath(QStringLiteral("klusvel")));
    EXPECT_EQ(readFile(path), payload);
    EXPECT_EQ(filesInTarget(), QStringList{QStringLiteral("klusvel")}); // no temporary file left behind
    ASSERT_FALSE(progress.isEmpty());
    // The last progress report gives received and total, both equal to the full size.
    EXPECT_EQ(progress.last().at(0).toLongLong(), payload.size());
    EXPECT_EQ(progress.last().at(1).toLongLong(), payload.size());
    // The control file is fetched first, then the file its Path line names.
    EXPECT_EQ(server.requests, (QStringList{kUpdateControlPath, QStringLiteral("/download/klusvel-new")}));
}

TEST_F(UpdateTest, ADownloadNeverReplacesAFileThatIsThere)
{
    // The program's own name, as a control file of anyone who controls the server may say.
    const QString old = QDir(target.path()).filePath(QStringLiteral("klusvel"));
    test::writeFile(old, "old program");
    // An executable file under the name the control file gives.
    ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    server.put(kUpdateControlPath, controlFile(QStringLiteral("1.1.0"), "new program"));
    server.put(QStringLiteral("/download/klusvel-new"), "new program");
    ASSERT_EQ(check(), QString());
    QString path;
    ASSERT_EQ(download(&path), QString());
    // The new file is saved beside the old one as klusvel (2), and the old file is left untouched.
    EXPECT_EQ(path, old + QStringLiteral(" (2)"));
    EXPECT_EQ(readFile(old), QByteArray("old program"));
    EXPECT_EQ(readFile(path), QByteArray("new program"));
    // Not made runnable: the user installs it, if at all.
    EXPECT_FALSE(QFileInfo(path).isExecutable());
}

TEST_F(UpdateTest, BadDownloadInstallsNothing)
{
    // In each case the download must fail without changing the old program or leaving any other
    // file in the target folder.
    const QByteArray payload("the real new program");
    struct Case {
        const char *name;
        QByteArray control;
        QByteArray served;
        QString message;
    };
    // The cases are a wrong declared hash, a served file larger than declared, a shorter one, a
    // Path the server answers with 404, and a plain http Path.
    const Case cases[] = {
        {"hash mismatch", controlFile(QStringLiteral("1.1.0"), payload, QByteArray(64, 'a')), payload,
         QStringLiteral("SHA-256")},
        {"tampered file", controlFile(QStringLiteral("1.1.0"), payload), "the really evil new program",
         QStringLiteral("groter")},
        {"short file", controlFile(QStringLiteral("1.1.0"), payload), payload.left(5), QStringLiteral("onvolledig")},
        {"missing file", controlFile(QStringLiteral("1.1.0"), payload, {}, QStringLiteral("/download/elders")), payload,
         QString()},
        {"plain http download",
         controlFile(QStringLiteral("1.1.0"), payload, {},
                     QStringLiteral("http://127.0.0.1:%1/download/klusvel-new").arg(server.port())),
         payload, QStringLiteral("https")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written again before every case, so one failed case cannot affect the next.
        QFile old(QDir(target.path()).filePath(QStringLiteral("klusvel")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old program");
        old.close();
        server.put(kUpdateControlPath, c.control);
        server.put(QStringLiteral("/download/klusvel-new"), c.served);
        // The check succeeds in every case; only the download fails.
        ASSERT_EQ(check(), QString());
        const QString message = download();
        EXPECT_TRUE(message.startsWith(UpdateTekst::DownloadMislukt)) << message.toStdString();
        // The missing-file case expects an empty fragment, which matches any text.
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        EXPECT_EQ(readFile(old.fileName()), QByteArray("old program"));
        EXPECT_EQ(filesInTarget(), QStringList{QStringLiteral("klusvel")});
    }
}

TEST_F(UpdateTest, SameOrOlderVersionIsNoUpdate)
{
    // An equal version, also written as 1.0, and an older one, against the current 1.0.0.
    for (const QString &version : {QStringLiteral("1.0.0"), QStringLiteral("1.0"), QStringLiteral("0.9.5")}) {
        server.put(kUpdateControlPath, controlFile(version, "x"));
        // Starts true, so only an answer saying the version is not newer passes.
        bool nieuwer = true;
        EXPECT_EQ(check(&nieuwer), QString());
        EXPECT_FALSE(nieuwer) << version.toStdString();
    }
    // No check downloads anything.
    EXPECT_TRUE(filesInTarget().isEmpty());
}

TEST_F(UpdateTest, PlainHttpServerIsRefusedWithoutContactingIt)
{
    // Points the engine at the server's port over plain http.
    engine.setServer(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    server.put(kUpdateControlPath, controlFile(QStringLiteral("1.1.0"), "x"));
    const QString message = check();
    EXPECT_TRUE(message.contains(QStringLiteral("https"))) << message.toStdString();
    // Gives any connection that was started time to reach the server before the count is read.
    QTest::qWait(200);
    // Zero connections: the address was refused before any network use.
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(UpdateTest, UntrustedCertificateIsRefused)
{
    engine.setSslConfiguration(QSslConfiguration::defaultConfiguration()); // the system's CAs only
    server.put(kUpdateControlPath, controlFile(QStringLiteral("1.1.0"), "x"));
    const QString message = check();
    // The handshake fails, so no request reaches the server.
    EXPECT_TRUE(message.startsWith(UpdateTekst::GeenVerbinding)) << message.toStdString();
    EXPECT_TRUE(server.requests.isEmpty());
}

// Nothing is put on the server, which therefore answers 404.
TEST_F(UpdateTest, MissingControlFileIsNoUpdateOnServer) { EXPECT_EQ(check(), UpdateTekst::GeenUpdateOpServer); }

TEST_F(UpdateTest, WizardShowsThatThereIsNoNewVersion)
{
    // A control file with the same version as the wizard's engine.
    server.put(kUpdateControlPath, controlFile(QStringLiteral("1.0.0"), "x"));
    TWebUpdateWizard wizard;
    pointAtTestServer(wizard, server);
    wizard.show();
    // Start is the button's label on the first page.
    EXPECT_EQ(wizard.ButtonVolgende->text(), UpdateTekst::Start);
    QTest::mouseClick(wizard.ButtonVolgende, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.PageMelding, 10000);
    // The message names the current version.
    EXPECT_EQ(wizard.LabelMelding->text(), QStringLiteral("Geen nieuwe versie beschikbaar.\nHuidige versie: 1.0.0"));
    EXPECT_EQ(wizard.ButtonAnnuleer->text(), UpdateTekst::Verlaten);
    // Next is hidden and cancel is relabelled, so the dialog can only be left.
    EXPECT_FALSE(wizard.ButtonVolgende->isVisible());
}

TEST_F(UpdateTest, WizardDownloadsTheNewVersion)
{
    // 1.2 is newer than 1.0.0 even though it has fewer parts.
    const QByteArray payload(5000, 'n');
    server.put(kUpdateControlPath, controlFile(QStringLiteral("1.2"), payload));
    server.put(QStringLiteral("/download/klusvel-new"), payload);
    TWebUpdateWizard wizard;
    pointAtTestServer(wizard, server);
    wizard.WebUpdate1->setTargetFolder(target.path());
    wizard.show();

    QTest::mouseClick(wizard.ButtonVolgende, Qt::LeftButton);
    // The check runs asynchronously, and the page showing the found version follows.
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.PageGevonden, 10000);
    EXPECT_EQ(wizard.LabelVersies->text(), QStringLiteral("Huidige versie: 1.0.0\nNieuwe versie: 1.2"));
    EXPECT_EQ(wizard.MemoNieuw->toPlainText(), QStringLiteral("Snellere synchronisatie\nNieuwe rapporten"));
    EXPECT_EQ(wizard.ButtonVolgende->text(), UpdateTekst::Volgende);
    QTest::mouseClick(wizard.ButtonVolgende, Qt::LeftButton);
    // The components page appears at once, with no network work.
    EXPECT_EQ(wizard.currentPage(), wizard.PageComponenten);
    EXPECT_EQ(wizard.ButtonVolgende->text(), UpdateTekst::HaalUpdate);
    QTest::mouseClick(wizard.ButtonVolgende, Qt::LeftButton);
    // The download runs asynchronously until the done page appears.
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.PageKlaar, 10000);
    // The progress bar ends full.
    EXPECT_EQ(wizard.ProgressTotaal->value(), wizard.ProgressTotaal->maximum());
    EXPECT_EQ(wizard.LabelKlaar->text(),
              UpdateTekst::Opgeslagen.arg(QDir(target.path()).filePath(QStringLiteral("klusvel"))));
    EXPECT_EQ(readFile(QDir(target.path()).filePath(QStringLiteral("klusvel"))), payload);
}

namespace {

/// The names in a folder, hidden ones too.
QStringList folderListing(const QString &path) { return QDir(path).entryList(QDir::AllEntries | QDir::Hidden); }

/// HOME set to `home` with no XDG_CONFIG_HOME (so no user-dirs file names another download
/// folder) for the life of the object.
class ScopedHome {
public:
    // Keeps the old values of both variables for the destructor.
    explicit ScopedHome(const QString &home) : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    ~ScopedHome()
    {
        qputenv("HOME", m_home);
        // An unset variable and an empty one read the same here, so both cases end unset.
        if (m_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }

private:
    QByteArray m_home;
    QByteArray m_config;
};

} // namespace

TEST(UpdateTarget, TheDownloadFolderNeverTheProgramsOwn)
{
    QTemporaryDir root;
    const ScopedHome home(root.path() + QStringLiteral("/home"));
    const QString downloads = root.path() + QStringLiteral("/home/Downloads");
    QDir().mkpath(root.path() + QStringLiteral("/home"));
    // Without a Downloads folder, the home folder itself is the target.
    EXPECT_EQ(updateTargetFolder(), root.path() + QStringLiteral("/home"));
    QDir().mkpath(downloads);
    // Once Downloads exists, it is chosen instead.
    EXPECT_EQ(updateTargetFolder(), downloads);
    // A new engine takes the same folder as its default.
    EXPECT_EQ(TWebUpdate().targetFolder(), downloads);
}

TEST(UpdateTarget, AReadOnlyProgramFolderGetsNothingAndTheNewVersionLandsInTheDownloadFolder)
{
    // Made before the child starts: the certificate is made by running openssl.
    const TestCertificate &certificate = TestCertificate::get();
    // A payload of 200003 bytes.
    const QByteArray payload = QByteArray(200000, 'v') + "new";
    const QByteArray oldProgram = "the installed program";

    // Runs once with a Downloads folder and once without, in which case the file must go to the
    // home folder.
    for (const bool haveDownloads : {true, false}) {
        SCOPED_TRACE(haveDownloads ? "download folder" : "no download folder");
        QTemporaryDir root;
        const QString bin = root.path() + QStringLiteral("/bin");
        const QString home = root.path() + QStringLiteral("/home");
        QDir().mkpath(bin);
        QDir().mkpath(home + (haveDownloads ? QStringLiteral("/Downloads") : QString()));
        test::writeFile(bin + QStringLiteral("/klusvel"), oldProgram);
        test::writeFile(bin + QStringLiteral("/klusvel-werkboeklezer"), "the reader");
        // The program folder gets only read and execute rights, so the unprivileged child cannot
        // write there.
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(bin, readOnly));
        // Home and Downloads are writable by everyone, so the unprivileged child can save into
        // them.
        const QFile::Permissions everyone = readOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        ASSERT_TRUE(QFile::setPermissions(home, everyone));
        if (haveDownloads) {
            ASSERT_TRUE(QFile::setPermissions(home + QStringLiteral("/Downloads"), everyone));
        }
        test::openFolderToOthers(bin);
        test::openFolderToOthers(home);
        // The program folder's names, hidden ones too, kept for comparison after the run.
        const QStringList before = folderListing(bin);
        const QString target = haveDownloads ? home + QStringLiteral("/Downloads") : home;

        // The wizard as the user would run it, as a user who can't write the program's folder.
        const QString result = test::runInChild(
            [&]() -> QString {
                // The child's own environment points HOME at the test home, so
                // updateTargetFolder() picks target.
                qputenv("HOME", QFile::encodeName(home));
                qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
                // The server is made inside the child, so the child's event loop serves it.
                TestHttpsServer server(certificate.certificate, certificate.key);
                server.put(kUpdateControlPath, controlFile(QStringLiteral("1.2"), payload));
                server.put(QStringLiteral("/download/klusvel-new"), payload);
                TWebUpdateWizard wizard;
                pointAtTestServer(wizard, server);
                // The target comes from updateTargetFolder(), as it would for a real user.
                wizard.WebUpdate1->setTargetFolder(updateTargetFolder());
                // Not shown: a forked child has none of the threads that painting hands work to.
                wizard.ButtonVolgende->click();
                // Each failure returns a text without the separator, which the parent then
                // reports.
                if (!QTest::qWaitFor([&] { return wizard.currentPage() == wizard.PageGevonden; }, 10000))
                    return QStringLiteral("no new version found: ") + wizard.LabelMelding->text();
                wizard.ButtonVolgende->click();
                // Read on the components page, before the download, to check where the page says
                // the file will go.
                const QString components = wizard.LabelComponenten->text();
                wizard.ButtonVolgende->click();
                // Waits until the download page is left, then requires that the done page was
                // reached.
                if (!QTest::qWaitFor([&] { return wizard.currentPage() != wizard.PageDownload; }, 10000) ||
                    wizard.currentPage() != wizard.PageKlaar)
                    return QStringLiteral("not downloaded: ") + wizard.LabelMelding->text();
                // Joins both texts with a separator that the parent splits on.
                return components + QStringLiteral("\n---\n") + wizard.LabelKlaar->text();
            },
            {.unprivileged = true});

        // A result without the separator is one of the child's failure texts.
        ASSERT_TRUE(result.contains(QStringLiteral("\n---\n"))) << result.toStdString();
        const QString components = result.section(QStringLiteral("\n---\n"), 0, 0);
        const QString klaar = result.section(QStringLiteral("\n---\n"), 1);
        // The components text ends with the target folder.
        EXPECT_TRUE(components.endsWith(QStringLiteral("Wordt opgeslagen in: ") + target)) << components.toStdString();
        EXPECT_EQ(klaar, UpdateTekst::Opgeslagen.arg(target + QStringLiteral("/klusvel")));
        EXPECT_EQ(readFile(target + QStringLiteral("/klusvel")), payload);
        // The installed files are as they were, and nothing came beside them.
        EXPECT_EQ(folderListing(bin), before);
        EXPECT_EQ(readFile(bin + QStringLiteral("/klusvel")), oldProgram);
        EXPECT_EQ(readFile(bin + QStringLiteral("/klusvel-werkboeklezer")), QByteArray("the reader"));
        QFile::setPermissions(bin, readOnly | QFile::WriteOwner); // so that the folder can go
    }
}
