#pragma once

#include <memory>

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace klusvel {

/// The texts of the update wizard.
namespace UpdateTekst {
inline const QString Welkom = QStringLiteral("Klik start voor controle op applicatie updates ...");
inline const QString Start = QStringLiteral("Start");
inline const QString Volgende = QStringLiteral("Volgende");
inline const QString Verlaten = QStringLiteral("Verlaten");
inline const QString Annuleer = QStringLiteral("Annuleer");
inline const QString DownloadMislukt = QStringLiteral("Failed to download updates");
inline const QString HaalUpdate = QStringLiteral("Update");
inline const QString NieuweVersieGevonden = QStringLiteral("Nieuwe versie gevonden");
inline const QString NieuweVersie = QStringLiteral("Nieuwe versie");
inline const QString GeenNieuweVersie = QStringLiteral("Geen nieuwe versie beschikbaar.");
inline const QString NieuweVersieBeschikbaar = QStringLiteral("Nieuwe versie beschikbaar.");
inline const QString HuidigeVersie = QStringLiteral("Huidige versie");
inline const QString GeenBestanden = QStringLiteral("Geen bestanden gevonden voor update");
inline const QString GeenUpdateOpServer = QStringLiteral("geen update gevonden op server ...");
inline const QString GeenVerbinding =
    QStringLiteral("Er kan geen verbinding met de update server tot stand gebracht worden of");
inline const QString NieuwInUpdate = QStringLiteral("Nieuw in update");
inline const QString Componenten = QStringLiteral("Beschikbare applicatie componenten");
inline const QString DownloadBestanden = QStringLiteral("Download bestanden");
inline const QString VooruitgangBestand = QStringLiteral("Vooruitgang bestand");
inline const QString TotaleVooruitgang = QStringLiteral("Totale vooruitgang");
inline const QString UpdateVolledig = QStringLiteral("Update volledig ...");
/// Where a new version goes: the download folder, never over the program itself.
inline const QString OpslaanIn = QStringLiteral("Wordt opgeslagen in: %1");
inline const QString Opgeslagen = QStringLiteral(
    "De nieuwe versie is opgeslagen als %1. Het ge\u00efnstalleerde programma is niet gewijzigd: Klusvel "
    "DeskTop vervangt zijn eigen bestanden nooit door een download, want van een download is niet na "
    "te gaan wie hem gemaakt heeft. Installeer de nieuwe versie zelf (een Debian-pakket met apt), of "
    "laat uw systeembeheerder dat doen.");
/// No update server in the settings: the program has none of its own.
inline const QString GeenServer =
    QStringLiteral("Er is geen update server ingesteld. Zet het https-adres van uw update server in %1, sectie "
                   "[UPDATE], sleutel Server (bijvoorbeeld Server=https://updates.uwbedrijf.nl) en probeer het "
                   "opnieuw.");
} // namespace UpdateTekst

/// Path of the control file on the update server.
inline const QString kUpdateControlPath = QStringLiteral("/download/klusvel.INF");
/// Settings file section and key of the update server's address.
inline const QString kUpdateSectie = QStringLiteral("UPDATE");
inline const QString kUpdateServerSleutel = QStringLiteral("Server");
/// Name under which the update engine introduces itself to the server.
inline const QString kUpdateAgent = QStringLiteral("TWebUpdate");

/// What the control file says about the newest version. The control file is a small INI-like text:
///
///     [Update]
///     Version=1.1.0
///     File=klusvel
///     Size=4711
///     SHA256=<64 hexadecimal digits>
///     Path=/download/klusvel-1.1.0
///     Nieuw=first line of what is new
///     Nieuw=second line
///
/// Keys ignore letter case; lines starting with ";" or "#" and section headers are skipped.
/// `Path` is resolved against the server's address and must stay on https.
struct UpdateControl {
    QString version;
    QString fileName;
    qint64 size = -1;
    QByteArray sha256; ///< raw 32 bytes
    QString path;
    QString nieuw;
};

/// Reads a control file; throws Error with the wizard's text when it names no version or no
/// usable file.
UpdateControl parseUpdateControl(const QByteArray &text);

/// Compares dotted version numbers ("1.10" > "1.9", "1.0" == "1.0.0"): below 0, 0 or above 0.
/// Throws Error when one of them is not such a number.
int compareVersions(const QString &a, const QString &b);

/// The control file's address on `server`; throws Error when the address is not an https address.
QUrl updateControlUrl(const QString &server);

/// The update server's address from the settings file; empty when it names none (the program has
/// no server of its own).
QString updateServerAddress();

/// The running program's version.
QString programVersion();

/// The folder a new version is saved in: the user's download folder, or the home folder when
/// there is none. Never the program's own folder: a download replaces no file of the program.
QString updateTargetFolder();

/// The update engine: fetches the control file over https with the server's certificate checked,
/// compares its version with the program's, and downloads the new file into the target folder.
/// The downloaded file is kept only when its size and SHA-256 match the control file; it never
/// replaces a file that is there (it gets a free name beside it) and is never run from here.
class TWebUpdate final : public QObject {
    Q_OBJECT

public:
    explicit TWebUpdate(QObject *parent = nullptr);
    ~TWebUpdate() override;

    void setServer(const QString &address) { m_server = address; }
    const QString &server() const { return m_server; }
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    const QString &currentVersion() const { return m_currentVersion; }
    /// The trusted certificates and checks of every request; the system's by default.
    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }
    /// Where the new file goes: updateTargetFolder() by default.
    void setTargetFolder(const QString &folder) { m_targetFolder = folder; }
    const QString &targetFolder() const { return m_targetFolder; }

    /// Starts fetching the control file; ends in checked() or failed().
    void checkForUpdate();
    /// Starts downloading the file that the last check found; ends in installed() or failed().
    void download();
    /// Stops a running request without a signal; a partly downloaded file is thrown away.
    void cancel();
    bool busy() const { return !m_reply.isNull(); }

    const UpdateControl &control() const { return m_control; }

signals:
    void checked(bool nieuweVersie);
    void progress(qint64 received, qint64 total);
    void installed(const QString &path);
    void failed(const QString &message);

private:
    QNetworkReply *get(const QUrl &url);
    /// The reply that has just finished, to be freed later; null when it was stopped already.
    QNetworkReply *takeFinishedReply();
    void controlFinished();
    void downloadReadyRead();
    void consume(QNetworkReply *reply);
    void downloadFinished();
    void failDownload(const QString &message);
    void stopReply();

    QNetworkAccessManager *m_nam;
    QString m_server;
    QString m_currentVersion;
    QSslConfiguration m_ssl;
    QString m_targetFolder;
    UpdateControl m_control;
    bool m_haveControl = false;

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    QString m_failure; ///< why a running download was stopped
};

} // namespace klusvel
