/*
 * Holds a decoded symbol's bytes and corners and turns the bytes into its line of text.
 */
#include "dmtx/DecodedSymbol.h"

#include <QStringDecoder>

DecodedSymbol::DecodedSymbol(QByteArray bytes, QPolygon corners)
    : m_bytes(std::move(bytes)), m_corners(std::move(corners))
{
}

DecodedSymbol DecodedSymbol::OfText(const QString &text)
{
    return DecodedSymbol(text.toUtf8());
}

QString DecodedSymbol::text() const
{
    const qsizetype zero = m_bytes.indexOf('\0');
    const QByteArray line = zero < 0 ? m_bytes : m_bytes.left(zero);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(line);
    // The stateless decoder flags any invalid sequence; the same bytes are then read as Latin-1,
    // one character per byte, so no byte is lost.
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

bool DecodedSymbol::cutAtZeroByte() const
{
    return m_bytes.contains('\0');
}
