#pragma once
// A pull reader for the XML of workbook parts, fast enough for sheets of a million
// rows: elements, attributes and text of UTF-8 documents, with the five named and
// the numeric character references, CDATA, comments and processing instructions.
// A document type declaration is refused (no entity of its own can be defined), and
// so is any encoding but UTF-8, which every spreadsheet writer uses. Names are
// matched by their local part, so prefixed and unprefixed files read alike.
// End tags are checked against their start tags; a document that breaks off or
// mismatches sets an error, after which every read answers false.
//
// Reads from a device it does not own, a block at a time; holds one token at most.
// Views it hands out live until the next call that moves. Not thread-safe; never
// throws.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstring>
#include <vector>

class QIODevice;

class SheetXmlScanner final
{
public:
    // `tokenLimit` bounds one tag, text, comment or CDATA section in bytes.
    explicit SheetXmlScanner(QIODevice* device, qsizetype tokenLimit = qsizetype(16) << 20);

    // The next start element inside the current one; false at the current
    // element's end, at the end of the document or on an error.
    bool readNextStartElement();
    // The next start element at any depth; false at the end of the document.
    bool readNextStartElementAnywhere();
    // Skips the rest of the current element, its end tag included.
    void skipCurrentElement();
    // The text of the current element up to its end tag (that of its children
    // included), references resolved, as UTF-8; valid until the next call.
    const QByteArray& readElementText();

    // The current start element's local name ("row" for <x:row>).
    QByteArrayView name() const { return m_name; }
    bool nameIs(QByteArrayView localName) const { return Same(m_name, localName); }
    // An attribute of the current start element by local name, as written;
    // empty when absent.
    QByteArrayView attribute(QByteArrayView localName) const;
    // The same with references resolved.
    QString attributeText(QByteArrayView localName);

    bool hasError() const { return !m_error.isEmpty(); }
    // Why the document could not be read, with the byte offset.
    const QString& errorString() const { return m_error; }
    // True when the error is a token past `tokenLimit`.
    bool tokenTooLarge() const { return m_tooLarge; }

    // Byte equality, length first: cheaper than a general comparison for the short
    // names a part is made of.
    static bool Same(QByteArrayView a, QByteArrayView b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
    }

private:
    enum class Token { Start, End, Text, End_Of_Document };
    struct Attribute
    {
        QByteArrayView name;
        QByteArrayView value;
    };

    Token readToken(bool wantText);
    bool readTag();
    bool fill();
    qsizetype find(char c, qsizetype from);
    qsizetype find(QByteArrayView what, qsizetype from);
    bool decodeAppend(QByteArrayView raw, QByteArray& out);
    void setError(const QString& what);
    void tooLarge();
    void checkDeclaration(QByteArrayView pi);

    QIODevice* m_device;
    qsizetype m_tokenLimit;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_len = 0;
    qint64 m_consumed = 0;   // bytes dropped from the front of m_buf so far
    bool m_eof = false;
    bool m_started = false;
    bool m_sawRoot = false;
    bool m_pendingEnd = false;
    bool m_tooLarge = false;
    QByteArray m_tag;
    QByteArrayView m_name;
    std::vector<Attribute> m_attributes;
    // The open elements' qualified names, each buffer reused at its depth.
    std::vector<QByteArray> m_open;
    size_t m_depth = 0;
    QByteArray m_text;
    QByteArray m_decoded;
    QString m_error;
};
