#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace klusvel {

// Short texts of a fixed maximum width; the routines below cut a longer text to its width.
using TID = QString;        ///< a record ID, 15 characters
using TIDBIT = QChar;       ///< one base-62 digit
using TLOCATIE = QString;   ///< the location letter, 1 character
using TMACHINE = QString;   ///< the machine letter, 1 character
using TGEBRUIKER = QString; ///< the user letters, 2 characters

inline constexpr int kLocatieWidth = 1;
inline constexpr int kMachineWidth = 1;
inline constexpr int kGebruikerWidth = 2;

/// The highest counter value that fits three base-62 digits (62 * 62 * 62 - 1).
inline constexpr qint32 kMaxIdTeller = 238327;

/// Counter of the IDs made by this process: 0 at start, never stored, advanced only by m_id.
extern qint32 V_IDTELLER;

/// Identity letters of the IDs made on this desktop; set once at start-up.
extern TLOCATIE V_Locatie;
extern TMACHINE V_Machine;
extern TGEBRUIKER V_Gebruiker;

/// The base-62 digit of `inp` ("0"-"9", "A"-"Z", "a"-"z"); throws Error "ID overflow <inp> " from 62 on.
TIDBIT encodeDigit(quint16 inp);

/// Advances V_IDTELLER (wrapping from kMaxIdTeller to 0) and builds the ID for its new value.
/// The counter stays advanced when building fails.
TID m_id(const TLOCATIE &locatie, const TMACHINE &machine, const TGEBRUIKER &gebruiker, const QDateTime &datumtijd);

/// Builds the ID for the given counter value without touching V_IDTELLER. Throws Error when a
/// letter field is too short, or when the date or the counter does not fit its base-62 digits.
TID m_id_batch(const TLOCATIE &locatie, const TMACHINE &machine, const TGEBRUIKER &gebruiker,
               const QDateTime &datumtijd, qint32 teller);

} // namespace klusvel
