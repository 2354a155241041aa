/*
 * Parses a Sintegra file back into named fields so that tests can check what was written. ReadFile
 * splits the content at its line ends and hands each line to ReadLine, which finds the record's
 * table in ManualTables and cuts the line into columns by it. TypeSequence then condenses the
 * parsed lines into a string that shows their order. Problems are reported as non-fatal gtest
 * failures, so reading goes on after a bad line and one run can show several of them.
 */
#pragma once
// A reader of Sintegra files written from the manual's record tables, not from the
// layout's own: every line's length, each field's kind, blanks where the manual has
// them. Fails the calling test on any line that breaks them.

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace sintegra_reader {

// "start-end fmt name" per field, from the manual.
inline const QMap<QString, QStringList>& ManualTables()
{
    // Positions are 1-based and inclusive, and ReadLine splits each entry at its blanks, so a name
    // must not contain one. Names must also be unique within a record, since they become map keys;
    // only "brancos" has a meaning to the reader, as a column that must be blank. The columns of a
    // record follow on from each other and end at 126.
    static const QMap<QString, QStringList> t{
        {"10", {"1-2 N tipo", "3-16 N cnpj", "17-30 X ie", "31-65 X nome", "66-95 X municipio", "96-97 X uf",
                "98-107 N fax", "108-115 N dtini", "116-123 N dtfim", "124-124 X estrutura", "125-125 X natureza",
                "126-126 X finalidade"}},
        {"11", {"1-2 N tipo", "3-36 X logradouro", "37-41 N numero", "42-63 X compl", "64-78 X bairro",
                "79-86 N cep", "87-114 X contato", "115-126 N fone"}},
        {"50", {"1-2 N tipo", "3-16 N cnpj", "17-30 X ie", "31-38 N data", "39-40 X uf", "41-42 N modelo",
                "43-45 X serie", "46-51 N numero", "52-55 N cfop", "56-56 X emitente", "57-69 N total",
                "70-82 N base", "83-95 N icms", "96-108 N isenta", "109-121 N outras", "122-125 N aliq",
                "126-126 X situacao"}},
        {"51", {"1-2 N tipo", "3-16 N cnpj", "17-30 X ie", "31-38 N data", "39-40 X uf", "41-43 X serie",
                "44-49 N numero", "50-53 N cfop", "54-66 N total", "67-79 N ipi", "80-92 N isenta",
                "93-105 N outras", "106-125 X brancos", "126-126 X situacao"}},
        {"53", {"1-2 N tipo", "3-16 N cnpj", "17-30 X ie", "31-38 N data", "39-40 X uf", "41-42 N modelo",
                "43-45 X serie", "46-51 N numero", "52-55 N cfop", "56-56 X emitente", "57-69 N basest",
                "70-82 N retido", "83-95 N despesas", "96-96 X situacao", "97-97 X antecipacao",
                "98-126 X brancos"}},
        {"54", {"1-2 N tipo", "3-16 N cnpj", "17-18 N modelo", "19-21 X serie", "22-27 N numero",
                "28-31 N cfop", "32-34 X cst", "35-37 N item", "38-51 X produto", "52-62 N qtd",
                "63-74 N valor", "75-86 N desconto", "87-98 N base", "99-110 N basest", "111-122 N ipi",
                "123-126 N aliq"}},
        {"60M", {"1-2 N tipo", "3-3 X sub", "4-11 N data", "12-31 X serie", "32-34 N ordem", "35-36 X modelo",
                 "37-42 N cooini", "43-48 N coofim", "49-54 N crz", "55-57 N cro", "58-73 N bruta",
                 "74-89 N gt", "90-126 X brancos"}},
        {"60A", {"1-2 N tipo", "3-3 X sub", "4-11 N data", "12-31 X serie", "32-35 X st", "36-47 N valor",
                 "48-126 X brancos"}},
        {"60D", {"1-2 N tipo", "3-3 X sub", "4-11 N data", "12-31 X serie", "32-45 X produto", "46-58 N qtd",
                 "59-74 N valor", "75-90 N base", "91-94 X st", "95-107 N icms", "108-126 X brancos"}},
        {"60I", {"1-2 N tipo", "3-3 X sub", "4-11 N data", "12-31 X serie", "32-33 X modelo", "34-39 N coo",
                 "40-42 N item", "43-56 X produto", "57-69 N qtd", "70-82 N valor", "83-94 N base",
                 "95-98 X st", "99-110 N icms", "111-126 X brancos"}},
        {"60R", {"1-2 N tipo", "3-3 X sub", "4-9 N mesano", "10-23 X produto", "24-36 N qtd", "37-52 N valor",
                 "53-68 N base", "69-72 X st", "73-126 X brancos"}},
        {"70", {"1-2 N tipo", "3-16 N cnpj", "17-30 X ie", "31-38 N data", "39-40 X uf", "41-42 N modelo",
                "43-43 X serie", "44-45 X subserie", "46-51 N numero", "52-55 N cfop", "56-68 N total",
                "69-82 N base", "83-96 N icms", "97-110 N isenta", "111-124 N outras", "125-125 N ciffob",
                "126-126 X situacao"}},
        {"74", {"1-2 N tipo", "3-10 N data", "11-24 X produto", "25-37 N qtd", "38-50 N valor", "51-51 X posse",
                "52-65 N cnpj", "66-79 X ie", "80-81 X uf", "82-126 X brancos"}},
        {"75", {"1-2 N tipo", "3-10 N dtini", "11-18 N dtfim", "19-32 X produto", "33-40 X ncm",
                "41-93 X descricao", "94-99 X unidade", "100-104 N ipi", "105-108 N icms", "109-113 N reducao",
                "114-126 N basest"}},
    };
    return t;
}

// One parsed line. `type` is the key of ManualTables, with the subtype letter for a 60 ("60M"),
// and `fields` holds the values as they stand in the file, padding included. `fields` stays empty
// for a 90 and for an unknown type; `raw` has no line end.
struct Line {
    QString type;
    QMap<QString, QString> fields;
    QByteArray raw;
};

// Reads one line by the manual's table; fails the test on a wrong length or kind.
inline Line ReadLine(const QByteArray& raw)
{
    Line line;
    line.raw = raw;
    EXPECT_EQ(raw.size(), 126) << raw.constData();
    line.type = QString::fromLatin1(raw.left(2));
    // Type 60 has a different table per subtype, so its third character joins the key: "60"
    // followed by "A" looks up "60A".
    if (line.type == "60")
        line.type += QChar::fromLatin1(raw.at(2));
    // The 90 has no entry in the tables: only its length and its printable characters are checked,
    // and a test that needs its totals must take them from `raw`.
    if (line.type == "90") {
        for (const char c : raw) {
            EXPECT_TRUE(uchar(c) >= 0x20 && uchar(c) < 0x7F);
        }
        return line;
    }
    const auto table = ManualTables().constFind(line.type);
    if (table == ManualTables().constEnd()) {
        ADD_FAILURE() << "unknown record " << raw.constData();
        return line;
    }
    for (const QString& column : *table) {
        const QStringList parts = column.split(' ');
        const QStringList range = parts[0].split('-');
        const int start = range[0].toInt(), end = range[1].toInt();
        // The inclusive 1-based range becomes an offset and a length: "3-16" reads 14 bytes from
        // offset 2.
        const QString value = QString::fromLatin1(raw.mid(start - 1, end - start + 1));
        const bool numeric = parts[1] == "N";
        for (const QChar c : value) {
            // A numeric column must be digits throughout, so blank padding or a sign fails. A date
            // is checked as digits only, not as a calendar day.
            const bool fits = numeric ? c.isDigit() : c.unicode() >= 0x20 && c.unicode() < 0x7F;
            EXPECT_TRUE(fits) << line.type.toStdString() << " " << parts[2].toStdString() << " '"
                              << value.toStdString() << "'";
        }
        if (parts[2] == "brancos") {
            EXPECT_EQ(value.trimmed(), QString()) << raw.constData();
        }
        line.fields.insert(parts[2], value);
    }
    return line;
}

inline QList<Line> ReadFile(const QByteArray& content)
{
    EXPECT_TRUE(content.endsWith("\r\n"));
    // A second line end here would mean an empty line at the end of the file.
    EXPECT_FALSE(content.endsWith("\r\n\r\n"));
    QList<Line> lines;
    QByteArrayList raw = content.split('\n');
    // The content ends in a line feed, so the split leaves an empty piece after it that is not a
    // record.
    raw.removeLast();
    for (QByteArray& l : raw) {
        // Splitting at the line feed leaves the carriage return on each piece; it has to go before
        // ReadLine measures the 126 characters.
        EXPECT_TRUE(l.endsWith('\r'));
        l.chop(1);
        lines.append(ReadLine(l));
    }
    return lines;
}

// The record types in the file's order, each run of one type named once
// ("10 11 50 54 75 90").
inline QString TypeSequence(const QList<Line>& lines)
{
    QStringList types;
    for (const Line& l : lines)
        if (types.isEmpty() || types.last() != l.type)
            types << l.type;
    return types.join(QLatin1Char(' '));
}

} // namespace sintegra_reader
