/*
 * Turns a text file of fixed-position records into lists of strings, driven by tables that give
 * each field's place and length. ReadEcfFile loads the file, splits it into lines and uses the
 * first three characters of each to find a table through ViewFields; an empty table drops the
 * line. CutLine then cuts the values in table order, and they go to the EcfContent member for that
 * type. A type added to the tables also needs a branch in ReadEcfFile, whose last branch files
 * what remains as E15.
 */
#include "platform/taxfiles/EcfFile.h"

#include "platform/taxfiles/TaxText.h"

#include <QFile>
#include <QHash>

namespace ecf {

namespace {

// The fields that start each table. They cover positions 1 to 44, so a record's own fields begin
// at 45.
const QList<ViewField> Head{{"TIPOREC", 1, 3, 3}, {"NRFABRIC", 4, 20, 20}, {"MFADICIONAL", 24, 1, 6},
                            {"MODELOOECF", 25, 20, 20}};

QList<ViewField> WithHead(const QList<ViewField>& rest) { return Head + rest; }

// Built once, on the first call, which must come after Head has been initialised. The order of the
// entries is the column order, not the position order: in E15, CCF at 53 stands before COO at 47.
const QHash<QString, QList<ViewField>>& Tables()
{
    static const QHash<QString, QList<ViewField>> t{
        {"E02", WithHead({{"CNPJ", 45, 14, 14}, {"INSCESTADUAL", 59, 14, 14}, {"CONTRIBUINTE", 73, 40, 40, true},
                          {"ENDERECO", 113, 120, 120, true}, {"DTCADASTRO", 233, 8, 8}, {"HRCADASTRO", 241, 6, 6},
                          {"CRO", 247, 6, 6}, {"GT", 253, 18, 18}, {"NRECF", 271, 2, 2}})},
        // Positions 53-58 hold the COO of the reduction and 59-64 its CRO.
        {"E12", WithHead({{"NROUSUARIO", 45, 2, 2}, {"CRZ", 47, 6, 6}, {"COO", 53, 6, 6}, {"CRO", 59, 6, 6},
                          {"DATAMOVMETO", 65, 8, 8}, {"DATAEMISSAO", 73, 8, 8}, {"HREMISSAO", 81, 6, 8},
                          {"VLRVENDABRTA", 87, 14, 14}, {"INCIDDSCTO", 101, 1, 1}})},
        {"E14", WithHead({{"NROUSUARIO", 45, 2, 2}, {"CCF", 47, 6, 6}, {"COO", 53, 6, 6}, {"DATAEMISSAO", 59, 8, 8},
                          {"SUBTOTALDOC", 67, 14, 14}, {"DSCTOSUBTOT", 81, 13, 13}, {"INDTIPODSCT", 94, 1, 1},
                          {"ACRESSUBTOT", 95, 13, 13}, {"INDTIPOACRE", 108, 1, 1}, {"VLRTOTLIQDO", 109, 14, 14},
                          {"INDTIPCANCE", 123, 1, 1}, {"CANACRELIQU", 124, 13, 13}, {"DESCTOACRES", 137, 1, 1},
                          {"NOMECLIENTE", 138, 40, 40}, {"CNPJ", 178, 14, 14}})},
        {"E15", WithHead({{"NROUSUARIO", 45, 2, 2}, {"CCF", 53, 6, 6}, {"COO", 47, 6, 6}, {"NROITEM", 59, 3, 3},
                          {"CODPROD", 62, 14, 14}, {"DESCPROD", 76, 100, 100}, {"QTDEPROD", 176, 7, 7},
                          {"UNDPROD", 183, 3, 3}, {"VLRUNIT", 186, 8, 8}, {"DSCTITEM", 194, 8, 8},
                          {"ACRSITEM", 202, 8, 8}, {"VLRTOTITEM", 210, 14, 14}, {"TOTPARCIAL", 224, 7, 7},
                          {"INDCANCEL", 231, 1, 1}, {"QTDCANCEL", 232, 7, 7}, {"VLRCANCEL", 239, 13, 13},
                          {"CANCELACR", 252, 13, 13}, {"INDARREND", 265, 1, 1}, {"CASASDECQTD", 266, 1, 1},
                          {"CASASDECVLR", 267, 1, 1}})},
    };
    return t;
}

} // namespace

// These types must match the keys in Tables, or a listed type would have no columns.
const QStringList& ViewedTypes()
{
    static const QStringList types{QStringLiteral("E02"), QStringLiteral("E12"), QStringLiteral("E14"),
                                   QStringLiteral("E15")};
    return types;
}

const QList<ViewField>& ViewFields(const QString& type)
{
    // A static list, because the function returns a reference and a local one would be gone by
    // then.
    static const QList<ViewField> none;
    const auto it = Tables().constFind(type);
    return it == Tables().constEnd() ? none : it.value();
}

QStringList CutLine(const QString& line, const QList<ViewField>& fields)
{
    QStringList values;
    values.reserve(fields.size());
    for (const ViewField& f : fields) {
        // Positions count from 1 and mid from 0: position 45 with 14 characters takes indexes 44
        // to 57. Past the end of the line mid gives an empty string, so there is one value per
        // field however short the line.
        QString v = line.mid(f.position - 1, f.characters);
        if (f.trimmed)
            v = v.trimmed();
        // Cuts to the column width but does not pad: MFADICIONAL stays one character in a column
        // of 6.
        values.append(v.left(f.width));
    }
    return values;
}

EcfContent ReadEcfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TaxFileError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when it fails, so only the error state reveals a partial
    // read.
    if (file.error() != QFileDevice::NoError)
        throw TaxFileError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));

    EcfContent content;
    // A final line feed gives one more, empty entry; it matches no type and is skipped.
    for (QByteArray raw : bytes.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromLatin1(raw);
        const QString type = line.left(3);
        const QList<ViewField>& fields = ViewFields(type);
        if (fields.isEmpty())
            continue;
        QStringList values = CutLine(line, fields);
        // Each E02 replaces the one before, and e02 stays unset when the file has none.
        if (type == QLatin1String("E02"))
            content.e02 = values;
        else if (type == QLatin1String("E12"))
            content.e12.append(values);
        else if (type == QLatin1String("E14"))
            content.e14.append(values);
        else
            content.e15.append(values);
    }
    return content;
}

} // namespace ecf
