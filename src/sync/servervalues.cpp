#include "sync/servervalues.h"

#include <QStringDecoder>

#include "data/conversies.h"
#include "data/dataset.h"

using namespace Qt::StringLiterals;

namespace klusvel {

QString memoVanServer(const QString &serverText)
{
    // Devices write their memos as UTF-8 with a byte-order mark in front; the mark is no part of
    // the text. Everything else, the first real character included, is kept.
    if (serverText.startsWith(QChar(0xFEFF)))
        return serverText.mid(1);
    if (serverText.isNull())
        return u""_s;
    return serverText;
}

namespace {

/// UTF-8 bytes as text, all of it: a leading byte-order mark stays (Qt's plain UTF-8 reading drops it,
/// and with it a character that a device sent).
QString wholeUtf8(const QByteArray &bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QVariant wholeValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QVariant() : v;
    const QByteArray bytes = v.toByteArray();
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

} // namespace

QString serverText(const QVariant &v)
{
    QString s = v.typeId() == QMetaType::QByteArray ? wholeUtf8(v.toByteArray()) : v.toString();
    if (s.isNull())
        s = u""_s;
    return s;
}

QVariant fromServer(Conversie conversie, const QVariant &v)
{
    switch (conversie) {
    case Conversie::Text:
    case Conversie::UploadText:
        return serverText(v);
    case Conversie::Integer:
    case Conversie::UploadInteger:
        return v.toLongLong();
    case Conversie::Real:
        return v.toDouble();
    case Conversie::Flag:
        return v.toLongLong() != 0;
    case Conversie::Whole:
        return wholeValue(v);
    case Conversie::Datum:
        return Date_Server_2_Lokaal(serverText(v));
    case Conversie::Memo:
        return memoVanServer(serverText(v));
    }
    return {};
}

QVariant toServer(Conversie conversie, const Dataset &local, const QString &field)
{
    switch (conversie) {
    case Conversie::Text:
    case Conversie::UploadText:
        return serverText(local.asString(field));
    case Conversie::Integer:
    case Conversie::UploadInteger:
        return local.asInteger(field);
    case Conversie::Real:
        return local.asFloat(field);
    case Conversie::Flag:
        return local.asBoolean(field) ? 1 : 0;
    case Conversie::Whole:
        return wholeValue(local.value(field));
    case Conversie::Datum:
        return Date_Lokaal_2_Server(local.asString(field));
    case Conversie::Memo:
        return local.isNull(field) ? QVariant() : QVariant(local.asString(field));
    }
    return {};
}

} // namespace klusvel
