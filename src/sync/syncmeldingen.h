#pragma once

#include <functional>

#include <QString>

namespace klusvel {

class DatabaseError;
struct RecordKind;

/// Shows a message of the synchronisation beside the windows, without holding what runs (set by
/// the main window; without it the text goes to standard error). Tests put a recorder here.
inline std::function<void(const QString &tekst)> syncMelding;
/// Hands `tekst` to syncMelding.
void meld(const QString &tekst);

/// Why the server refused or failed, in the user's words ("de verbinding met de server is
/// verbroken"); the technical text went to standard error when the error was made.
QString serverReden(const DatabaseError &error);
/// Whether the error is a server connection that is gone or does not answer.
bool verbindingWeg(const DatabaseError &error);

/// A record as the user knows it: "werkbon 1234", "opdrachtgever Jansen", "onderdeel A-1".
QString recordNaam(const RecordKind &kind, const QString &label);
/// A device as the user knows it: apparaat "Piet" (2), or apparaat 2 when it has no name.
QString apparaatNaam(int device);
/// A count as the user reads it: 5.000.
QString aantal(qsizetype n);
/// "1 werkbon", "3 werkbonnen".
QString aantalRecords(const RecordKind &kind, qsizetype n);

} // namespace klusvel
