#pragma once

#include <QByteArray>
#include <QPolygon>
#include <QString>

// One symbol a decode found: the bytes of its message, as many as the library wrote, and where
// it lies in the decoded image.
class DecodedSymbol
{
  public:
    DecodedSymbol() = default;
    DecodedSymbol(QByteArray bytes, QPolygon corners = {});
    // A symbol that carried text's UTF-8 bytes (tests, and answers made without a search).
    static DecodedSymbol OfText(const QString &text);

    const QByteArray &bytes() const { return m_bytes; }
    // The symbol's four corners in the image's pixels (empty when not known).
    const QPolygon &corners() const { return m_corners; }

    // Its line: the bytes up to the first zero byte, as UTF-8 when they are valid UTF-8 and as
    // ISO-8859-1 (DataMatrix's default character set) otherwise.
    QString text() const;
    // The bytes go on past a zero byte: the line is only the start of the symbol's data.
    bool cutAtZeroByte() const;

    bool operator==(const DecodedSymbol &) const = default;

  private:
    QByteArray m_bytes;
    QPolygon m_corners;
};
