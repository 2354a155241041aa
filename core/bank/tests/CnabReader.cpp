/*
 * Cuts the bytes of a remittance file into named fields and gathers as texts the rules it finds
 * broken, going on after a problem instead of stopping. The bytes are first split into lines; for
 * each line a reader picks a field table by the type code, cuts the record by it and compares
 * fields with fixed values or with its own running counts. The helpers append to the problems of
 * the one CnabFile being built. A record with problems is still kept, so a caller looks at the
 * problems before relying on the fields. The counts carry over from line to line, so lines are
 * read in file order.
 */
#include "core/bank/tests/CnabReader.h"

#include "core/bank/tests/CnabLayouts.h"

#include <span>

namespace {

// The lines of the file; each one must end with CR LF and be `length` long.
QStringList splitLines(const QByteArray& bytes, int length, QStringList& problems)
{
    QStringList lines;
    if (!bytes.endsWith("\r\n"))
        problems << QStringLiteral("the last record does not end with CR LF");
    const QList<QByteArray> parts = bytes.split('\n');
    // Bytes ending in LF leave an empty last part, which is skipped; a last part that is not empty
    // is a record without its line end and is still read. Empty input gives no lines, only the
    // problem above.
    for (qsizetype i = 0; i + 1 < parts.size() || (i < parts.size() && !parts[i].isEmpty()); ++i) {
        QByteArray p = parts[i];
        if (!p.endsWith('\r') && i + 1 < parts.size())
            problems << QStringLiteral("line %1 ends with LF alone").arg(i + 1);
        if (p.endsWith('\r'))
            p.chop(1);
        // A line of the wrong length is reported but kept, so its number still matches the file
        // and the later checks still run on it.
        if (p.size() != length)
            problems << QStringLiteral("line %1 has %2 characters, not %3").arg(i + 1).arg(p.size()).arg(length);
        for (char c : p)
            if (uchar(c) < 32 || uchar(c) > 126) {
                problems << QStringLiteral("line %1 holds a character outside ASCII").arg(i + 1);
                break;
            }
        // Latin-1 turns each byte into one character, so positions in the string stay the
        // positions of the record even when a stray byte is present.
        lines << QString::fromLatin1(p);
    }
    return lines;
}

CnabRecord cut(const QString& line, int lineNo, const QString& kind, std::span<const CnabField> layout, int length,
               QStringList& problems)
{
    CnabRecord r;
    r.kind = kind;
    // The table is checked along with the line: its fields must follow each other from position 1
    // without gap or overlap and end at `length`.
    int next = 1;
    for (const CnabField& f : layout) {
        if (f.start != next)
            problems << QStringLiteral("%1 layout: %2 starts at %3, not %4").arg(kind, QLatin1String(f.name)).arg(f.start).arg(next);
        // Counted from the field's own start, not from the expected one, so one misplaced field
        // gives one problem instead of one for each field after it.
        next = f.start + f.size;
        const QString value = line.mid(f.start - 1, f.size);
        if (f.numeric)
            for (QChar c : value)
                if (!c.isDigit()) {
                    problems << QStringLiteral("line %1 (%2): %3 \"%4\" is not numeric").arg(lineNo).arg(kind, QLatin1String(f.name), value);
                    break;
                }
        // Values are kept as cut, padding included. A field past the end of a short line is empty
        // and passes the digit test.
        r.fields.insert(QString::fromLatin1(f.name), value);
    }
    if (next != length + 1)
        problems << QStringLiteral("%1 layout ends at %2").arg(kind).arg(next - 1);
    return r;
}

void expect(QStringList& problems, const CnabRecord& r, const char* field, const QString& value)
{
    // A field the record lacks reads as empty text, so a wrong field name or a record that was
    // never cut shows up here as a mismatch.
    if (r[field] != value)
        problems << QStringLiteral("%1 %2 is \"%3\", not \"%4\"").arg(r.kind, QLatin1String(field), r[field], value);
}

QString n(long long v, int size)
{
    // Pads with zeros on the left: n(42, 6) is "000042". A number wider than `size` is not
    // shortened, so it cannot equal a field of that width.
    return QStringLiteral("%1").arg(v, size, 10, QLatin1Char('0'));
}

} // namespace

std::vector<const CnabRecord*> CnabFile::ofKind(const QString& kind) const
{
    // The pointers lead into `records`: they hold only while this CnabFile lives and its records
    // are not added to or removed.
    std::vector<const CnabRecord*> out;
    for (const CnabRecord& r : records)
        if (r.kind == kind)
            out.push_back(&r);
    return out;
}

CnabFile ReadBbCnab400(const QByteArray& bytes)
{
    CnabFile file;
    const QStringList lines = splitLines(bytes, 400, file.problems);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QChar type = line.isEmpty() ? QChar() : line[0];
        // In a file of one line both are true, so that line is tested as header and as trailer and
        // fails at least one of the two.
        const bool first = i == 0, last = i == lines.size() - 1;
        if (first && type != QLatin1Char('0'))
            file.problems << QStringLiteral("the first record is not a header");
        if (last && type != QLatin1Char('9'))
            file.problems << QStringLiteral("the last record is not a trailer");
        if (!first && !last && type != QLatin1Char('7'))
            file.problems << QStringLiteral("line %1 is not a detail of type 7").arg(i + 1);
        // A line of unknown type is cut as a detail, so that its fields and its sequence number
        // are examined as well.
        CnabRecord r;
        if (type == QLatin1Char('0'))
            r = cut(line, i + 1, QStringLiteral("header"), kBb400Header, 400, file.problems);
        else if (type == QLatin1Char('9'))
            r = cut(line, i + 1, QStringLiteral("trailer"), kBb400Trailer, 400, file.problems);
        else
            r = cut(line, i + 1, QStringLiteral("detail"), kBb400Detail, 400, file.problems);
        // Positions 395-400 of every record count the records from 1.
        if (line.mid(394, 6) != n(i + 1, 6))
            file.problems << QStringLiteral("line %1 has the sequence %2").arg(i + 1).arg(line.mid(394, 6));
        // The texts are compared with their blanks, because cut does not trim: both padded names
        // below fill 15 positions.
        if (r.kind == QLatin1String("header")) {
            expect(file.problems, r, "tipo_operacao", QStringLiteral("1"));
            expect(file.problems, r, "literal_remessa", QStringLiteral("REMESSA"));
            expect(file.problems, r, "codigo_servico", QStringLiteral("01"));
            expect(file.problems, r, "literal_servico", QStringLiteral("COBRANCA       "));
            expect(file.problems, r, "codigo_banco", QStringLiteral("001"));
            expect(file.problems, r, "nome_banco", QStringLiteral("BANCODOBRASIL  "));
        } else if (r.kind == QLatin1String("detail")) {
            expect(file.problems, r, "codigo_banco", QStringLiteral("001"));
            expect(file.problems, r, "codigo_ocorrencia", QStringLiteral("01"));
        }
        file.records.push_back(r);
    }
    return file;
}

CnabFile ReadCnab240(const QByteArray& bytes, int bank)
{
    CnabFile file;
    // Any bank other than 104 is read with the Sicoob tables and versions.
    const bool caixa = bank == 104;
    const QStringList lines = splitLines(bytes, 240, file.problems);
    int batches = 0;
    int inBatch = 0;      // records of the open batch, its header included
    int detailSeq = 0;
    int titles = 0;
    long long cents = 0;
    // Segment of the last detail, null before the first one, so a file whose details begin with Q
    // is reported.
    QChar lastSegment;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString type = line.mid(7, 1);
        CnabRecord r;
        if (type == QLatin1String("0")) {
            // Both arms are made spans, so that the conditional has one type whichever table is
            // chosen.
            r = cut(line, i + 1, QStringLiteral("file header"), caixa ? std::span<const CnabField>(kCaixaFileHeader) : std::span<const CnabField>(kSicoobFileHeader), 240, file.problems);
            if (i != 0)
                file.problems << QStringLiteral("a file header on line %1").arg(i + 1);
            expect(file.problems, r, "lote_servico", QStringLiteral("0000"));
            expect(file.problems, r, "codigo_remessa_retorno", QStringLiteral("1"));
            expect(file.problems, r, "versao_layout_arquivo", caixa ? QStringLiteral("050") : QStringLiteral("081"));
        } else if (type == QLatin1String("1")) {
            r = cut(line, i + 1, QStringLiteral("batch header"), caixa ? std::span<const CnabField>(kCaixaBatchHeader) : std::span<const CnabField>(kSicoobBatchHeader), 240, file.problems);
            ++batches;
            // The counts belong to one batch and start again at its header, while `batches` runs
            // through the whole file and gives the batch number expected in its records.
            inBatch = 1;
            detailSeq = 0;
            titles = 0;
            cents = 0;
            expect(file.problems, r, "lote_servico", n(batches, 4));
            expect(file.problems, r, "tipo_operacao", QStringLiteral("R"));
            expect(file.problems, r, "tipo_servico", QStringLiteral("01"));
            expect(file.problems, r, "versao_layout_lote", caixa ? QStringLiteral("030") : QStringLiteral("040"));
        } else if (type == QLatin1String("3")) {
            const QString segment = line.mid(13, 1);
            if (segment == QLatin1String("P")) {
                r = cut(line, i + 1, QStringLiteral("P"), caixa ? std::span<const CnabField>(kCaixaSegmentP) : std::span<const CnabField>(kSicoobSegmentP), 240, file.problems);
                // `i` counts from 0, so as a line number it names the line before this one, where
                // the P that lacks its Q stands.
                if (lastSegment == QLatin1Char('P'))
                    file.problems << QStringLiteral("line %1: P without its Q").arg(i);
                ++titles;
                // A value that is not a number adds 0; cut has already reported it.
                cents += r["valor_titulo"].toLongLong();
                expect(file.problems, r, "codigo_moeda", QStringLiteral("09"));
            } else if (segment == QLatin1String("Q")) {
                r = cut(line, i + 1, QStringLiteral("Q"), kFebrabanSegmentQ, 240, file.problems);
                if (lastSegment != QLatin1Char('P'))
                    file.problems << QStringLiteral("line %1: Q not after a P").arg(i + 1);
            } else {
                // The record stays empty here, so the checks after this branch fail too; it still
                // counts as a detail, which keeps the later sequence numbers in step with the
                // lines.
                file.problems << QStringLiteral("line %1: segment \"%2\"").arg(i + 1).arg(segment);
            }
            lastSegment = segment.isEmpty() ? QChar() : segment[0];
            ++inBatch;
            expect(file.problems, r, "lote_servico", n(batches, 4));
            expect(file.problems, r, "numero_sequencial_lote", n(++detailSeq, 5));
        } else if (type == QLatin1String("5")) {
            r = cut(line, i + 1, QStringLiteral("batch trailer"), caixa ? std::span<const CnabField>(kCaixaBatchTrailer) : std::span<const CnabField>(kSicoobBatchTrailer), 240, file.problems);
            // The trailer counts itself, so this comes before the comparison: three titles make 1
            // header, 6 segments and 1 trailer, "000008".
            ++inBatch;
            if (lastSegment == QLatin1Char('P'))
                file.problems << QStringLiteral("the batch ends after a P");
            expect(file.problems, r, "lote_servico", n(batches, 4));
            expect(file.problems, r, "qtde_registro_lote", n(inBatch, 6));
            expect(file.problems, r, "qtde_titulo_cobranca_simples", n(titles, 6));
            expect(file.problems, r, "valor_total_titulo_simples", n(cents, 17));
        } else if (type == QLatin1String("9")) {
            r = cut(line, i + 1, QStringLiteral("file trailer"), kFebrabanFileTrailer, 240, file.problems);
            if (i != lines.size() - 1)
                file.problems << QStringLiteral("the file trailer is not the last record");
            expect(file.problems, r, "lote_servico", QStringLiteral("9999"));
            expect(file.problems, r, "qtde_lotes", n(batches, 6));
            // Counts every line of the file, both headers and both trailers included: one batch of
            // three titles gives 10.
            expect(file.problems, r, "qtde_registros", n(lines.size(), 6));
        } else {
            file.problems << QStringLiteral("line %1: record type \"%2\"").arg(i + 1).arg(type);
        }
        if (line.left(3) != n(bank, 3))
            file.problems << QStringLiteral("line %1: bank %2").arg(i + 1).arg(line.left(3));
        file.records.push_back(r);
    }
    // The test for no lines must come first, since last() needs a list that is not empty.
    if (lines.isEmpty() || lines.last().mid(7, 1) != QLatin1String("9"))
        file.problems << QStringLiteral("no file trailer at the end");
    return file;
}
