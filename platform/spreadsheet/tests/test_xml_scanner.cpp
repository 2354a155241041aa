// The pull reader under the .xlsx parts: what XML allows and spreadsheet writers
// use reads right, across buffer boundaries too, and what a damaged or hostile part
// holds stops with an error instead of a wrong value.
#include "platform/spreadsheet/SheetXmlScanner.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds a document together with the device and scanner that read it. The members are declared in
// order of use: the scanner points to the buffer and the buffer to data, so they are destroyed in
// the reverse order and neither pointer outlives its target.
struct Scan
{
    // The limit caps the size of a single token such as a text or a tag, by default 16 << 20 =
    // 16777216 bytes. The buffer is opened only in the body, after the scanner has been built
    // around it, so the scanner has to do its first read later, when it is called.
    explicit Scan(const QByteArray& xml, qsizetype limit = qsizetype(16) << 20) : data(xml), scanner(&buffer, limit)
    {
        // Must come before open, because QBuffer ignores setBuffer while it is open.
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadOnly);
    }
    QByteArray data;
    QBuffer buffer;
    SheetXmlScanner scanner;
};

// Every element's text and attributes below the root, in document order:
// "name[attr=value,...]:text" for leaves, "name[...]{...}" for the others.
QString trace(SheetXmlScanner& x, const QList<QByteArray>& leaves, const QList<QByteArray>& attrs)
{
    QString out;
    // readNextStartElement returns false at the end of the current element, which ends this level;
    // the caller's loop then goes on with the next sibling.
    while (x.readNextStartElement()) {
        out += QString::fromUtf8(x.name());
        QStringList shown;
        // Attributes come out in the order of attrs, not of the document: formatCode='[>=100]0'
        // r="x" is traced as r first, since r is listed first.
        for (const QByteArray& a : attrs) {
            // A null value means that the attribute is absent. The name is looked up in its raw
            // form, while attributeText gives the value with its references decoded.
            if (!x.attribute(a).isNull())
                shown << QString::fromUtf8(a) + QLatin1Char('=') + x.attributeText(a);
        }
        if (!shown.isEmpty())
            out += QLatin1Char('[') + shown.join(QLatin1Char(',')) + QLatin1Char(']');
        // A leaf is read to its end by readElementText, any other element by the recursive call.
        // Both leave the scanner after the element, which the loop relies on.
        if (leaves.contains(x.name().toByteArray()))
            out += QLatin1Char(':') + QString::fromUtf8(x.readElementText()) + QLatin1Char(';');
        else
            out += QLatin1Char('{') + trace(x, leaves, attrs) + QLatin1Char('}');
    }
    return out;
}

TEST(SheetXmlScanner, ReadsWhatWritersWrite)
{
    // The expected traces leave out the root element. In the line-end case only literal line ends
    // are normalised: \r\n and a lone \r become \n, while the reference &#13; stays a carriage
    // return.
    struct Case
    {
        const char* name;
        QByteArray xml;
        const char* expected;
    } const cases[] = {
        {"elements, attributes and text", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                          "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r='B1'/></row></sheetData>",
         "row[r=1]{c[r=A1,t=s]{v:0;}c[r=B1]{}}"},
        {"prefixes and namespace declarations",
         "<x:sheetData xmlns:x=\"urn:main\" xmlns:r=\"urn:rel\"><x:row r=\"2\" xmlns:y=\"urn:y\"><x:v>7</x:v></x:row></x:sheetData>",
         "row[r=2]{v:7;}"},
        {"references", "<a><t>&lt;&gt;&amp;&quot;&apos; &#231;&#xE3;o &#x1F600;</t></a>", "t:<>&\"' ção 😀;"},
        {"references in attributes", "<a><n formatCode=\"&quot;R$&quot; #,##0.00;[&gt;=100]0\"/></a>",
         "n[formatCode=\"R$\" #,##0.00;[>=100]0]{}"},
        {"a '>' inside quotes", "<a><n formatCode='[>=100]0' r=\"x\"/></a>", "n[r=x,formatCode=[>=100]0]{}"},
        {"CDATA, comments and instructions", "<a><!-- comentário <t>não</t> --><?pi dados?><t>um<![CDATA[<dois> & ]]>três</t></a>",
         "t:um<dois> & três;"},
        {"line ends read as line feeds", "<a><t>um\r\ndois\rtrês&#13;</t></a>", "t:um\ndois\ntrês\r;"},
        {"whitespace between elements", "<a>\n  <row r=\"1\">\n    <v> 5 </v>\n  </row>\n</a>", "row[r=1]{v: 5 ;}"},
        {"spaces inside tags", "<a ><row  r = \"3\" ><v >1</v ></row ></a >", "row[r=3]{v:1;}"},
        {"a byte order mark", "\xEF\xBB\xBF<a><t>x</t></a>", "t:x;"},
        {"UTF-8 text as it is", "<a><t>Pão de Açúcar</t></a>", "t:Pão de Açúcar;"},
    };
    for (const Case& c : cases) {
        Scan s(c.xml);
        // Enters the root element, so that trace starts with its children.
        ASSERT_TRUE(s.scanner.readNextStartElement()) << c.name << ": " << s.scanner.errorString().toStdString();
        EXPECT_EQ(trace(s.scanner, {"v", "t"}, {"r", "t", "formatCode"}), QString::fromUtf8(c.expected)) << c.name;
        // False is returned both at the end of the document and on an error, so hasError below is
        // needed to tell the two apart.
        EXPECT_FALSE(s.scanner.readNextStartElement()) << c.name;
        EXPECT_FALSE(s.scanner.hasError()) << c.name << ": " << s.scanner.errorString().toStdString();
    }
}

TEST(SheetXmlScanner, TokensAcrossBufferBoundaries)
{
    // Rows enough to fill several read blocks, so that tags, texts and references
    // are cut between two reads somewhere.
    QByteArray xml = "<sheetData>";
    // A row takes at least 75 bytes, so 40000 of them make about 3 MB. Its length grows with the
    // digits of i, which moves the place where a block ends within a row.
    for (int i = 0; i < 40000; ++i)
        xml += "<row r=\"" + QByteArray::number(i + 1) + "\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b&#231;" +
               QByteArray::number(i) + "</t></is></c></row>";
    xml += "</sheetData>";
    // Guards the test itself: with less than 1 MiB of input there might be too few block
    // boundaries to prove anything.
    ASSERT_GT(xml.size(), 4 * 256 * 1024);
    Scan s(xml);
    ASSERT_TRUE(s.scanner.readNextStartElement());
    int rows = 0;
    while (s.scanner.readNextStartElement()) {
        // Rows are numbered from 1 in the document but counted from 0 here.
        ASSERT_EQ(s.scanner.attribute("r"), QByteArray::number(rows + 1));
        ASSERT_TRUE(s.scanner.readNextStartElement());   // c
        ASSERT_TRUE(s.scanner.readNextStartElement());   // is
        ASSERT_TRUE(s.scanner.readNextStartElement());   // t
        ASSERT_EQ(s.scanner.readElementText(), QByteArray("a&bç") + QByteArray::number(rows));
        // readElementText has already passed the end of t, so three levels are still open. Each
        // call closes one; without them the loop would not be back among the rows.
        s.scanner.skipCurrentElement();   // is
        s.scanner.skipCurrentElement();   // c
        s.scanner.skipCurrentElement();   // row
        ++rows;
    }
    EXPECT_FALSE(s.scanner.hasError()) << s.scanner.errorString().toStdString();
    EXPECT_EQ(rows, 40000);
}

TEST(SheetXmlScanner, DamagedOrHostileDocumentsStopWithAnError)
{
    // The error is a fragment that the message must contain. Only the last three cases lower the
    // limit, to 4096, so that 5000 bytes exceed it in a text, a tag and a CDATA section. The
    // UTF-16 case gives its length, 10, because its bytes include zeros that would otherwise end
    // the string.
    struct Case
    {
        const char* name;
        QByteArray xml;
        const char* error;
        qsizetype limit = qsizetype(16) << 20;
    } const cases[] = {
        {"cut inside an element", "<a><row r=\"1\"><v>1</v>", "termina antes de fechar <row>"},
        {"cut inside a tag", "<a><row r=\"1", "termina no meio de uma marca"},
        {"end tag of another element", "<a><row><v>1</row></a>", "</row> não fecha <v>"},
        {"empty document", "", "documento vazio"},
        {"document type with entities", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]><a>&x;</a>",
         "declaração de tipo de documento não suportada"},
        {"unknown entity", "<a><t>&nbsp;</t></a>", "entidade desconhecida &nbsp;"},
        {"reference to a surrogate", "<a><t>&#xD800;</t></a>", "referência a caractere inválida"},
        {"reference without an end", "<a><t>R&D e mais texto</t></a>", "referência a caractere inválida"},
        {"attribute without quotes", "<a><c r=A1/></a>", "atributo sem aspas em <c>"},
        {"attribute without a value", "<a><c hidden/></a>", "atributo sem valor em <c>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", "codificação windows-1252 não suportada"},
        {"UTF-16", QByteArray("\xFF\xFE<\0a\0/\0>\0", 10), "codificação UTF-16 não suportada"},
        {"a text past the limit", "<a><t>" + QByteArray(5000, 'x') + "</t></a>", "grande demais", 4096},
        {"a tag past the limit", "<a><c r=\"" + QByteArray(5000, 'x') + "\"/></a>", "grande demais", 4096},
        {"a CDATA section past the limit", "<a><t><![CDATA[" + QByteArray(5000, 'x') + "]]></t></a>", "grande demais", 4096},
    };
    for (const Case& c : cases) {
        Scan s(c.xml, c.limit);
        // Walk everything, reading every text, as the readers do.
        std::function<void()> walk = [&] {
            // After an error readNextStartElement returns false at every level, so the recursion
            // unwinds without checks of its own. The walk is a std::function because a plain
            // lambda cannot call itself by name.
            while (s.scanner.readNextStartElement()) {
                if (s.scanner.nameIs("t") || s.scanner.nameIs("v"))
                    s.scanner.readElementText();
                else
                    walk();
            }
        };
        walk();
        EXPECT_TRUE(s.scanner.hasError()) << c.name;
        EXPECT_TRUE(s.scanner.errorString().contains(QString::fromUtf8(c.error)))
            << c.name << ": " << s.scanner.errorString().toStdString();
        EXPECT_FALSE(s.scanner.readNextStartElement()) << c.name << ": reads stop after an error";
    }
}

} // namespace
