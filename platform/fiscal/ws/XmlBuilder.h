#pragma once
// Writes the small request and answer messages of the web services as compact
// UTF-8 text (no insignificant whitespace), with their values escaped and signed
// parts put in exactly as they are. Value type; never throws.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <utility>

class XmlBuilder final
{
public:
    // <name attr="value" ...> ; attributes as name/value pairs in order.
    XmlBuilder& open(const char* name, std::initializer_list<std::pair<const char*, QString>> attributes = {});
    XmlBuilder& close(const char* name);
    // <name>escaped text</name>
    XmlBuilder& element(const char* name, const QString& text);
    // <name>text</name> only when the text is not empty.
    XmlBuilder& optional(const char* name, const QString& text);
    // Bytes that already are XML (a signed document), without their declaration.
    XmlBuilder& raw(const QByteArray& xml);

    const QByteArray& bytes() const { return m_bytes; }
    // With the UTF-8 XML declaration in front.
    QByteArray document() const;

    static QString escape(const QString& text);

private:
    QByteArray m_bytes;
};

// The NF-e's date and time with its UTC offset: "2024-05-06T10:20:30-03:00".
QString FormatFiscalDateTime(const QDateTime& when);
// The XML text without a leading declaration.
QByteArray WithoutXmlDeclaration(const QByteArray& xml);
