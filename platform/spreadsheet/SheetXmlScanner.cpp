/*
 * Takes XML apart token by token from a device, holding only a sliding window of it in m_buf. The
 * element methods are loops over readToken, which returns a start tag, an end tag, a run of text
 * or the end. m_open and m_depth track the open elements so that closing tags can be matched. A
 * start tag is copied to m_tag, which serves the name and attributes until the next one. The first
 * error is final: later tokens are End_Of_Document, so callers must ask hasError() before taking
 * an end as a true one.
 */
#include "platform/spreadsheet/SheetXmlScanner.h"

#include <QIODevice>

#include <cstring>

namespace {

constexpr qsizetype Block = 256 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArrayView localPart(QByteArrayView qualified)
{
    for (qsizetype i = qualified.size(); i-- > 0;) {
        if (qualified[i] == ':')
            return qualified.sliced(i + 1);
    }
    return qualified;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which decodeAppend has checked.
// Example: U+00E7 gives 0xC0 | 3 and 0x80 | 0x27, the bytes C3 A7.
void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// XML reads every line end as a line feed.
void appendLineEnds(QByteArray& out, const char* p, const char* e)
{
    while (p < e) {
        const char* cr = static_cast<const char*>(memchr(p, '\r', size_t(e - p)));
        if (!cr) {
            out.append(p, e - p);
            return;
        }
        out.append(p, cr - p);
        out += '\n';
        p = cr + 1;
        if (p < e && *p == '\n')
            ++p;
    }
}

} // namespace

SheetXmlScanner::SheetXmlScanner(QIODevice* device, qsizetype tokenLimit) : m_device(device), m_tokenLimit(tokenLimit)
{
    m_buf.resize(Block);
}

void SheetXmlScanner::setError(const QString& what)
{
    // The first error stays, so a general message set after a failed fill() cannot hide the cause
    // fill() recorded. m_consumed + m_pos is a byte offset that fill() leaves unchanged.
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 (posição %2)").arg(what).arg(m_consumed + m_pos);
}

void SheetXmlScanner::tooLarge()
{
    m_tooLarge = true;
    setError(QStringLiteral("marca ou texto grande demais"));
}

// Moves the unread bytes to the front and reads more behind them. Pointers and views into m_buf
// are invalid afterwards, but offsets counted from m_pos still hold, which is why find() and
// readTag work with such offsets.
bool SheetXmlScanner::fill()
{
    if (m_eof || hasError())
        return false;
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(m_len - m_pos));
        m_consumed += m_pos;
        m_len -= m_pos;
        m_pos = 0;
    }
    if (m_buf.size() - m_len < Block) {
        // A window this full holds one token that has not ended. With a limit of 1 MiB the buffer
        // doubles from 256 KiB to at most 2 MiB, and then the token is refused.
        if (m_len > m_tokenLimit) {
            tooLarge();
            return false;
        }
        m_buf.resize(std::max(m_buf.size() * 2, m_len + Block));
    }
    const qint64 n = m_device->read(m_buf.data() + m_len, m_buf.size() - m_len);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_len += n;
    return true;
}

qsizetype SheetXmlScanner::find(char c, qsizetype from)
{
    for (;;) {
        if (m_pos + from < m_len) {
            const char* base = m_buf.constData() + m_pos;
            if (const void* hit = memchr(base + from, c, size_t(m_len - m_pos - from)))
                return static_cast<const char*>(hit) - base;
        }
        // What was searched is not searched again; the offset stays right because fill() keeps the
        // unread bytes in order from m_pos.
        from = m_len - m_pos;
        if (!fill())
            return -1;
    }
}

qsizetype SheetXmlScanner::find(QByteArrayView what, qsizetype from)
{
    for (;;) {
        const QByteArrayView hay(m_buf.constData() + m_pos, m_len - m_pos);
        const qsizetype at = hay.indexOf(what, from);
        if (at >= 0)
            return at;
        // The last what.size() - 1 bytes are searched again, since the mark may be split between
        // two reads: with 1000 unread bytes and a mark of three, the search resumes at 998.
        from = std::max<qsizetype>(0, hay.size() - what.size() + 1);
        if (!fill())
            return -1;
    }
}

bool SheetXmlScanner::decodeAppend(QByteArrayView raw, QByteArray& out)
{
    const char* p = raw.data();
    const char* const e = p + raw.size();
    while (p < e) {
        const char* amp = static_cast<const char*>(memchr(p, '&', size_t(e - p)));
        appendLineEnds(out, p, amp ? amp : e);
        if (!amp)
            break;
        // A hexadecimal reference to 10FFFF takes 10 bytes, so 12 are enough, and a stray
        // ampersand fails here instead of pairing with a semicolon far away.
        const char* semi = static_cast<const char*>(memchr(amp, ';', size_t(std::min<qsizetype>(e - amp, 12))));
        if (!semi) {
            setError(QStringLiteral("referência a caractere inválida"));
            return false;
        }
        const QByteArrayView ref(amp + 1, semi - amp - 1);
        if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref == "apos") {
            out += '\'';
        } else if (ref.size() >= 2 && ref[0] == '#') {
            bool ok = false;
            const uint cp = ref[1] == 'x' ? ref.sliced(2).toByteArray().toUInt(&ok, 16) : ref.sliced(1).toByteArray().toUInt(&ok, 10);
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                setError(QStringLiteral("referência a caractere inválida"));
                return false;
            }
            // Appended directly, past appendLineEnds, so a numeric reference to a carriage return
            // stays one.
            appendUtf8(out, char32_t(cp));
        } else {
            setError(QStringLiteral("entidade desconhecida &%1;").arg(QString::fromLatin1(ref)));
            return false;
        }
        p = semi + 1;
    }
    return true;
}

void SheetXmlScanner::checkDeclaration(QByteArrayView pi)
{
    // The blank after xml tells the declaration from instructions such as xml-stylesheet. Without
    // an encoding the text counts as UTF-8, XML's default.
    if (!pi.startsWith("xml") || pi.size() < 4 || !isSpace(pi[3]))
        return;
    const qsizetype at = pi.indexOf("encoding");
    if (at < 0)
        return;
    qsizetype q = at + 8;
    while (q < pi.size() && (isSpace(pi[q]) || pi[q] == '='))
        ++q;
    if (q >= pi.size() || (pi[q] != '"' && pi[q] != '\''))
        return;
    const qsizetype end = pi.indexOf(pi[q], q + 1);
    const QByteArray encoding = pi.sliced(q + 1, (end < 0 ? pi.size() : end) - q - 1).toByteArray().toLower();
    if (encoding != "utf-8" && encoding != "utf8")
        setError(QStringLiteral("codificação %1 não suportada").arg(QString::fromLatin1(encoding)));
}

bool SheetXmlScanner::readTag()
{
    // The tag ends at the first '>' outside quotes.
    qsizetype i = 1;
    // A '>' inside quotes is part of a value, as in b="1>0". i counts from m_pos, so it survives
    // the fill() below.
    char quote = 0;
    for (;;) {
        if (m_pos + i >= m_len) {
            if (!fill()) {
                setError(QStringLiteral("o documento termina no meio de uma marca"));
                return false;
            }
            continue;
        }
        if (i > m_tokenLimit) {
            tooLarge();
            return false;
        }
        const char ch = m_buf.at(m_pos + i);
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            break;
        } else if (ch == '<') {
            setError(QStringLiteral("'<' dentro de uma marca"));
            return false;
        }
        ++i;
    }
    // Leaves out the brackets and the closing slash: for <c r="A1"/> i is 10, so size goes from 9
    // to 8 and m_tag holds c r="A1".
    qsizetype size = i - 1;
    const bool selfClosing = size > 0 && m_buf.at(m_pos + i - 1) == '/';
    if (selfClosing)
        --size;
    // Copied because the next fill() may move m_buf, while the name and the attribute values must
    // last until the next start tag.
    m_tag.resize(size);
    std::memcpy(m_tag.data(), m_buf.constData() + m_pos + 1, size_t(size));
    m_pos += i + 1;

    const char* const t = m_tag.constData();
    qsizetype k = 0;
    while (k < size && !isSpace(t[k]))
        ++k;
    if (k == 0) {
        setError(QStringLiteral("marca sem nome"));
        return false;
    }
    const QByteArrayView qualified(t, k);
    m_name = localPart(qualified);
    // m_open only grows, and its slots are reused at the same depth. The name keeps its prefix,
    // for the closing tag has to repeat it.
    if (m_open.size() <= m_depth)
        m_open.resize(m_depth + 1);
    QByteArray& open = m_open[m_depth++];
    open.resize(qualified.size());
    std::memcpy(open.data(), qualified.data(), size_t(qualified.size()));
    m_attributes.clear();
    for (;;) {
        while (k < size && isSpace(t[k]))
            ++k;
        if (k >= size)
            break;
        const qsizetype nameStart = k;
        while (k < size && t[k] != '=' && !isSpace(t[k]))
            ++k;
        const QByteArrayView attrName(t + nameStart, k - nameStart);
        while (k < size && isSpace(t[k]))
            ++k;
        if (k >= size || t[k] != '=') {
            setError(QStringLiteral("atributo sem valor em <%1>").arg(QString::fromUtf8(qualified)));
            return false;
        }
        ++k;
        while (k < size && isSpace(t[k]))
            ++k;
        if (k >= size || (t[k] != '"' && t[k] != '\'')) {
            setError(QStringLiteral("atributo sem aspas em <%1>").arg(QString::fromUtf8(qualified)));
            return false;
        }
        const char q = t[k++];
        const qsizetype valueStart = k;
        while (k < size && t[k] != q)
            ++k;
        if (k >= size) {
            setError(QStringLiteral("atributo sem aspas em <%1>").arg(QString::fromUtf8(qualified)));
            return false;
        }
        // Namespace declarations are no attributes of the element.
        if (!(attrName.size() >= 5 && std::memcmp(attrName.data(), "xmlns", 5) == 0
              && (attrName.size() == 5 || attrName[5] == ':')))
            m_attributes.push_back({localPart(attrName), QByteArrayView(t + valueStart, k - valueStart)});
        ++k;
    }
    m_sawRoot = true;
    // The element counts as open until readToken hands out the matching End, so callers see an
    // empty tag as a start and end pair.
    m_pendingEnd = selfClosing;
    return true;
}

// Adds to m_text only when wantText is set; skipped text is not decoded, so a bad reference in it
// raises no error.
SheetXmlScanner::Token SheetXmlScanner::readToken(bool wantText)
{
    if (hasError())
        return Token::End_Of_Document;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        --m_depth;
        return Token::End;
    }
    if (!m_started) {
        m_started = true;
        while (m_len - m_pos < 3 && fill()) {
        }
        const QByteArrayView head(m_buf.constData() + m_pos, std::min<qsizetype>(3, m_len - m_pos));
        if (head.startsWith("\xEF\xBB\xBF"))
            m_pos += 3;
        else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
            setError(QStringLiteral("codificação UTF-16 não suportada"));
    }
    for (;;) {
        if (hasError())
            return Token::End_Of_Document;
        if (m_pos >= m_len && !fill()) {
            if (hasError())
                return Token::End_Of_Document;
            if (m_depth > 0)
                setError(QStringLiteral("o documento termina antes de fechar <%1>")
                             .arg(QString::fromUtf8(m_open[m_depth - 1])));
            else if (!m_sawRoot)
                setError(QStringLiteral("documento vazio"));
            return Token::End_Of_Document;
        }
        if (m_buf.at(m_pos) != '<') {
            qsizetype end = find('<', 0);
            if (end < 0) {
                if (hasError())
                    return Token::End_Of_Document;
                end = m_len - m_pos;
            }
            if (end > m_tokenLimit) {
                tooLarge();
                return Token::End_Of_Document;
            }
            if (wantText && m_depth > 0
                && !decodeAppend(QByteArrayView(m_buf.constData() + m_pos, end), m_text))
                return Token::End_Of_Document;
            m_pos += end;
            return Token::Text;
        }
        while (m_len - m_pos < 2) {
            if (!fill()) {
                setError(QStringLiteral("o documento termina no meio de uma marca"));
                return Token::End_Of_Document;
            }
        }
        const char second = m_buf.at(m_pos + 1);
        if (second == '/') {
            const qsizetype end = find('>', 2);
            if (end < 0) {
                setError(QStringLiteral("o documento termina no meio de uma marca"));
                return Token::End_Of_Document;
            }
            // Taken after find(), which may have moved the buffer. The depth is tested first, as
            // at depth 0 there is no open name to compare.
            const QByteArrayView closing = QByteArrayView(m_buf.constData() + m_pos + 2, end - 2).trimmed();
            if (m_depth == 0 || !Same(closing, m_open[m_depth - 1])) {
                setError(QStringLiteral("</%1> não fecha <%2>")
                             .arg(QString::fromUtf8(closing),
                                  m_depth == 0 ? QString() : QString::fromUtf8(m_open[m_depth - 1])));
                return Token::End_Of_Document;
            }
            --m_depth;
            m_pos += end + 1;
            return Token::End;
        }
        if (second != '?' && second != '!')
            return readTag() ? Token::Start : Token::End_Of_Document;
        // Nine bytes are the length of <![CDATA[, the longest opening to be told apart; at the end
        // of input fewer may remain.
        while (m_len - m_pos < 9 && fill()) {
        }
        // Stale once a find() below has refilled the buffer; each branch that calls one leaves
        // this pass of the loop, so no later test reads it.
        const QByteArrayView head(m_buf.constData() + m_pos, m_len - m_pos);
        if (head.startsWith("<?")) {
            const qsizetype end = find(QByteArrayView("?>"), 2);
            if (end < 0) {
                setError(QStringLiteral("instrução de processamento sem fim"));
                return Token::End_Of_Document;
            }
            checkDeclaration(QByteArrayView(m_buf.constData() + m_pos + 2, end - 2));
            m_pos += end + 2;
            continue;
        }
        if (head.startsWith("<!--")) {
            const qsizetype end = find(QByteArrayView("-->"), 4);
            if (end < 0) {
                setError(QStringLiteral("comentário sem fim"));
                return Token::End_Of_Document;
            }
            m_pos += end + 3;
            continue;
        }
        if (head.startsWith("<![CDATA[")) {
            const qsizetype end = find(QByteArrayView("]]>"), 9);
            if (end < 0) {
                setError(QStringLiteral("seção CDATA sem fim"));
                return Token::End_Of_Document;
            }
            if (end > m_tokenLimit) {
                tooLarge();
                return Token::End_Of_Document;
            }
            // Content stays raw, with no reference decoding. end counts the nine opening bytes:
            // for a section holding a&b it is 12, leaving 3.
            if (wantText && m_depth > 0)
                m_text.append(m_buf.constData() + m_pos + 9, end - 9);
            m_pos += end + 3;
            return Token::Text;
        }
        // Refusing a document type also rules out entities declared in it, so decodeAppend needs
        // to know only the five predefined names and numeric references.
        setError(QStringLiteral("declaração de tipo de documento não suportada"));
        return Token::End_Of_Document;
    }
}

// Steps to the next child of the current element, or consumes that element's end and answers
// false. The child must be used up before the next call, by readElementText, skipCurrentElement or
// a loop of its own; otherwise the call goes down into it and its end looks like the parent's.
bool SheetXmlScanner::readNextStartElement()
{
    for (;;) {
        switch (readToken(false)) {
        case Token::Start: return true;
        case Token::Text: continue;
        case Token::End:
        case Token::End_Of_Document: return false;
        }
    }
}

bool SheetXmlScanner::readNextStartElementAnywhere()
{
    for (;;) {
        switch (readToken(false)) {
        case Token::Start: return true;
        case Token::Text:
        case Token::End: continue;
        case Token::End_Of_Document: return false;
        }
    }
}

// The current start tag is already read, hence a depth of 1; for an empty tag the pending End
// brings it to 0 at once.
void SheetXmlScanner::skipCurrentElement()
{
    for (int depth = 1; depth > 0;) {
        switch (readToken(false)) {
        case Token::Start: ++depth; break;
        case Token::End: --depth; break;
        case Token::Text: break;
        case Token::End_Of_Document: return;
        }
    }
}

// Joins the text of nested elements too: <si><r>a</r><r>b</r></si> gives ab. The result refers to
// m_text, which the next call clears. After an error it holds what was read so far, so hasError()
// must be asked.
const QByteArray& SheetXmlScanner::readElementText()
{
    m_text.clear();
    for (int depth = 1; depth > 0;) {
        switch (readToken(true)) {
        case Token::Start: ++depth; break;
        case Token::End: --depth; break;
        case Token::Text: break;
        case Token::End_Of_Document: return m_text;
        }
    }
    return m_text;
}

// Names are compared without their prefix and the first match wins, so r:id answers to id. A
// missing attribute gives an empty view.
QByteArrayView SheetXmlScanner::attribute(QByteArrayView localName) const
{
    for (const Attribute& a : m_attributes) {
        if (Same(a.name, localName))
            return a.value;
    }
    return {};
}

QString SheetXmlScanner::attributeText(QByteArrayView localName)
{
    const QByteArrayView raw = attribute(localName);
    // Without an ampersand there is no reference to decode, and the detour through m_decoded is
    // spared. A bad reference sets the scanner's error and leaves the text before it.
    if (!raw.contains('&'))
        return QString::fromUtf8(raw);
    m_decoded.clear();
    decodeAppend(raw, m_decoded);
    return QString::fromUtf8(m_decoded);
}
