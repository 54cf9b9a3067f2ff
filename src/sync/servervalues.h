#pragma once

#include <QString>
#include <QVariant>

#include "sync/servertables.h"

namespace klusvel {

class Dataset;

/// The local text of a downloaded memo: the text whole, without a leading byte-order mark.
QString memoVanServer(const QString &serverText);

/// A server value as text: UTF-8 bytes are read whole, a leading byte-order mark included, and
/// null reads as "".
QString serverText(const QVariant &v);
/// The local value of a server value.
QVariant fromServer(Conversie conversie, const QVariant &v);
/// The server value of a local field.
QVariant toServer(Conversie conversie, const Dataset &local, const QString &field);

} // namespace klusvel
