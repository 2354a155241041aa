/*
 * Walks the receipt text once from left to right and produces the ordered steps a command set
 * later prints. Plain characters gather in m_pending, and push() turns them into a Text step
 * before it adds any other step, so text and commands keep their order. tag() handles whatever
 * starts with "<" and returns the position where run() goes on.
 */
#include "platform/devices/ReceiptMarkup.h"

namespace {

using Kind = ReceiptStep::Kind;
using Symbology = ReceiptStep::Symbology;

// A tag that switches something on in its opening form and off in its closing form.
struct StyleTag {
    const char* name;
    Kind kind;
    int value; // alignment of the opening tag
};

constexpr StyleTag kStyleTags[] = {
    {"n", Kind::Bold, 0},      {"e", Kind::Expanded, 0}, {"a", Kind::DoubleHeight, 0},
    {"c", Kind::Condensed, 0}, {"ce", Kind::Align, 1},   {"ad", Kind::Align, 2},
    {"ae", Kind::Align, 0},
};

struct DataTag {
    const char* name;
    Kind kind;
    Symbology symbology;
};

// The table needs a symbology in each row; for qrcode and abre_gaveta the Ean13 has no meaning.
constexpr DataTag kDataTags[] = {
    {"ean8", Kind::Barcode, Symbology::Ean8},       {"ean13", Kind::Barcode, Symbology::Ean13},
    {"code39", Kind::Barcode, Symbology::Code39},   {"code128", Kind::Barcode, Symbology::Code128},
    {"qrcode", Kind::QrCode, Symbology::Ean13},     {"abre_gaveta", Kind::Drawer, Symbology::Ean13},
};

// Compares exactly, so the name must already be in lower case, as tag() makes it. The pointer
// leads into a constant table and stays valid.
const StyleTag* styleTag(const QString& name)
{
    for (const StyleTag& t : kStyleTags)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

const DataTag* dataTag(const QString& name)
{
    for (const DataTag& t : kDataTags)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

class Parser
{
public:
    Parser(const QString& text, bool ignoreTags, bool literal)
        : m_text(text), m_ignore(ignoreTags), m_literal(literal)
    {
    }

    // "<n>A</n>", a line feed and "B" give Bold on, Text "A", Bold off, LineEnd, Text "B".
    QList<ReceiptStep> run()
    {
        qsizetype i = 0;
        while (i < m_text.size()) {
            const QChar ch = m_text.at(i);
            if (ch == QLatin1Char('\n')) {
                push(Kind::LineEnd);
                ++i;
            } else if (ch == QLatin1Char('\r')) {
                // Dropped so that a CR LF pair gives a single LineEnd.
                ++i;
            } else if (ch == QLatin1Char('<') && !m_literal) {
                i = tag(i);
            } else {
                m_pending.append(ch);
                ++i;
            }
        }
        // Text after the last tag or line end has no later push() to flush it.
        flushText();
        return m_steps;
    }

private:
    // Reads the tag at i; returns where the text goes on.
    qsizetype tag(qsizetype i)
    {
        const qsizetype close = m_text.indexOf(QLatin1Char('>'), i + 1);
        if (close < 0) {
            m_pending.append(m_text.mid(i));
            return m_text.size();
        }
        // Only this copy is lowered; bar code and QR data are cut from m_text itself and keep
        // their case.
        const QString inner = m_text.mid(i + 1, close - i - 1).toLower();
        const bool closing = inner.startsWith(QLatin1Char('/'));
        const QString name = closing ? inner.mid(1) : inner;
        const qsizetype next = close + 1;

        if (const StyleTag* t = styleTag(name)) {
            if (!m_ignore) {
                ReceiptStep s;
                s.kind = t->kind;
                s.on = !closing;
                // A closing alignment tag goes back to 0, left: "<ce>" gives value 1 and "</ce>"
                // gives value 0.
                s.value = closing ? 0 : t->value;
                push(s);
            }
            return next;
        }
        // Cuts exist only in the closing form; "<corte_total>" matches nothing and prints as text.
        if (closing && (name == QLatin1String("corte_total") || name == QLatin1String("corte_parcial"))) {
            if (!m_ignore) {
                ReceiptStep s;
                s.kind = Kind::Cut;
                s.on = name == QLatin1String("corte_parcial");
                push(s);
            }
            return next;
        }
        if (closing && (name == QLatin1String("logo") || name == QLatin1String("zera"))) {
            if (!m_ignore)
                push(name == QLatin1String("logo") ? Kind::Logo : Kind::Reset);
            return next;
        }
        // Only a lone "</abre_gaveta>" gets here, because the paired form consumes its own end tag
        // further down.
        if (closing && name == QLatin1String("abre_gaveta")) {
            if (!m_ignore) {
                ReceiptStep s;
                s.kind = Kind::Drawer;
                s.value = 1;
                push(s);
            }
            return next;
        }
        if (!closing) {
            if (const DataTag* t = dataTag(name)) {
                const QString end = QStringLiteral("</%1>").arg(name);
                const qsizetype endAt = m_text.indexOf(end, next, Qt::CaseInsensitive);
                // Without its end tag a data tag is not a command and is printed as it stands.
                if (endAt >= 0) {
                    const QString data = m_text.mid(next, endAt - next);
                    if (m_ignore) {
                        m_pending.append(data);
                    } else {
                        ReceiptStep s;
                        s.kind = t->kind;
                        s.symbology = t->symbology;
                        // "2" with or without spaces around it selects drawer 2; any other content
                        // selects drawer 1.
                        if (t->kind == Kind::Drawer)
                            s.value = data.trimmed() == QLatin1String("2") ? 2 : 1;
                        else
                            s.text = data;
                        push(s);
                    }
                    return endAt + end.size();
                }
            }
        }
        // Not one of ours: it prints as it stands.
        m_pending.append(m_text.mid(i, next - i));
        return next;
    }

    // Adds nothing when no text is waiting, so adjacent tags do not leave empty Text steps between
    // them.
    void flushText()
    {
        if (m_pending.isEmpty())
            return;
        ReceiptStep s;
        s.kind = Kind::Text;
        s.text = m_pending;
        m_pending.clear();
        m_steps.append(s);
    }

    void push(Kind kind)
    {
        ReceiptStep s;
        s.kind = kind;
        push(s);
    }

    void push(const ReceiptStep& s)
    {
        flushText();
        m_steps.append(s);
    }

    // A reference, not a copy: the text must outlive the parser, which holds here because the
    // parser is a temporary within ParseReceiptMarkup().
    const QString& m_text;
    bool m_ignore;
    bool m_literal;
    QString m_pending;
    QList<ReceiptStep> m_steps;
};

} // namespace

QList<ReceiptStep> ParseReceiptMarkup(const QString& text, bool translateTags, bool ignoreTags)
{
    // With translateTags false, "<" never reaches tag(), so ignoreTags then has no effect.
    return Parser(text, ignoreTags, !translateTags).run();
}

QString SymbologyName(ReceiptStep::Symbology symbology)
{
    switch (symbology) {
    case Symbology::Ean8: return QStringLiteral("EAN8");
    case Symbology::Ean13: return QStringLiteral("EAN13");
    case Symbology::Code39: return QStringLiteral("CODE39");
    case Symbology::Code128: return QStringLiteral("CODE128");
    }
    return QString();
}
