/*
 * Lays out a monthly EFD ICMS/IPI file from records that are filled by field name. The table in
 * Registers() drives everything: a record points at its field list, checks the kind of each value
 * when it is set, and turns the values into text only when line() is asked for a version. EfdFile
 * takes that version from the period and collects records through add(). Its build() then checks
 * the set, groups it by block and adds openings, closings and totals. Those totals are read from
 * the lines gathered so far, so the order of the steps in build() matters.
 */
#include "platform/taxfiles/EfdLayout.h"

#include "platform/taxfiles/TaxText.h"

#include <QMap>

#include <algorithm>

namespace efd {

namespace {

using K = Kind;

// For text the size is a cut: Format() shortens a longer value. For the numbers of N and the
// amounts of V the same size is a limit, and a longer value throws.
Field C(const char* name, int size = 0, bool exact = false) { return {name, K::Text, size, exact, 0, 0}; }
Field N(const char* name, int size = 0, bool exact = false) { return {name, K::Number, size, exact, 0, 0}; }
Field D(const char* name) { return {name, K::Date, 8, true, 0, 0}; }
// The size counts digits without the comma, so 2 decimals with size 6 admits up to 9999,99.
Field V(const char* name, int decimals = 2, int size = 0) { return {name, K::Decimal, size, false, decimals, 0}; }
// Works on a copy of the field, so it can wrap any of the helpers above inside the table. A field
// that is not wrapped keeps version 0 and is therefore part of every layout.
Field Since(Field f, int version) { f.fromVersion = version; return f; }

// COD_VER by the first day it is valid on.
struct Version {
    QDate from;
    int code;
};
const QList<Version>& Versions()
{
    // Keep the dates ascending: CodVerFor() keeps the last entry that matches, so an entry out of
    // order would give later periods an older code.
    static const QList<Version> v{
        {QDate(2009, 1, 1), 2},  {QDate(2010, 1, 1), 3},  {QDate(2011, 1, 1), 4},  {QDate(2012, 1, 1), 5},
        {QDate(2012, 7, 1), 6},  {QDate(2013, 1, 1), 7},  {QDate(2014, 1, 1), 8},  {QDate(2015, 1, 1), 9},
        {QDate(2016, 1, 1), 10}, {QDate(2017, 1, 1), 11}, {QDate(2018, 1, 1), 12}, {QDate(2019, 1, 1), 13},
        {QDate(2020, 1, 1), 14}, {QDate(2021, 1, 1), 15}, {QDate(2022, 1, 1), 16}, {QDate(2023, 1, 1), 17},
        {QDate(2024, 1, 1), 18}, {QDate(2025, 1, 1), 19},
    };
    return v;
}

// First versions that have blocks B and K. For an earlier version build() leaves the whole block
// out, opening and closing included, and refuses records that belong to it.
constexpr int BlockBFrom = 13; // 2019
constexpr int BlockKFrom = 10; // 2016

QList<Field> Amounts(std::initializer_list<const char*> names)
{
    QList<Field> out;
    for (const char* n : names)
        out.append(V(n));
    return out;
}

// Each answer is one character, paired with the first version that asks for it. Register 1010 thus
// has 9 answers up to version 12, 12 in version 13 and 13 from version 14 on.
QList<Field> Answers(std::initializer_list<std::pair<const char*, int>> names)
{
    QList<Field> out;
    for (const auto& [n, since] : names)
        out.append(Since(C(n, 1, true), since));
    return out;
}

// The order of each list is the order in the written line, because line() walks the list and field
// names are never written. Moving an entry shifts the values in the file without raising an error.
const QMap<QString, QList<Field>>& Registers()
{
    // Registers that build() writes itself need an entry too, since it creates them as ordinary
    // records. A new block therefore needs its x001 and x990 here as well as its letter in the
    // block list of build().
    static const QMap<QString, QList<Field>> r{
        {"0000", {N("COD_VER", 3, true), N("COD_FIN", 1), D("DT_INI"), D("DT_FIN"), C("NOME", 100),
                  N("CNPJ", 14, true), N("CPF", 11, true), C("UF", 2, true), C("IE", 14), N("COD_MUN", 7, true),
                  C("IM"), C("SUFRAMA", 9, true), C("IND_PERFIL", 1), N("IND_ATIV", 1)}},
        {"0001", {C("IND_MOV", 1)}},
        {"0005", {C("FANTASIA", 60), N("CEP", 8, true), C("END", 60), C("NUM", 10), C("COMPL", 60), C("BAIRRO", 60),
                  C("FONE", 11), C("FAX", 11), C("EMAIL")}},
        {"0100", {C("NOME", 100), N("CPF", 11, true), C("CRC", 15), N("CNPJ", 14, true), N("CEP", 8, true),
                  C("END", 60), C("NUM", 10), C("COMPL", 60), C("BAIRRO", 60), C("FONE", 11), C("FAX", 11),
                  C("EMAIL"), N("COD_MUN", 7, true)}},
        {"0150", {C("COD_PART", 60), C("NOME", 100), N("COD_PAIS", 5), N("CNPJ", 14, true), N("CPF", 11, true),
                  C("IE", 14), N("COD_MUN", 7, true), C("SUFRAMA", 9, true), C("END", 60), C("NUM", 10),
                  C("COMPL", 60), C("BAIRRO", 60)}},
        {"0190", {C("UNID", 6), C("DESCR")}},
        {"0200", {C("COD_ITEM", 60), C("DESCR_ITEM"), C("COD_BARRA"), C("COD_ANT_ITEM", 60), C("UNID_INV", 6),
                  N("TIPO_ITEM", 2, true), C("COD_NCM", 8, true), C("EX_IPI", 3), N("COD_GEN", 2, true),
                  C("COD_LST", 5), V("ALIQ_ICMS", 2, 6), Since(N("CEST", 7, true), 11)}},
        {"0990", {N("QTD_LIN_0")}},
        {"B001", {C("IND_DAD", 1, true)}},
        {"B990", {N("QTD_LIN_B")}},
        {"C001", {C("IND_MOV", 1)}},
        {"C100", {C("IND_OPER", 1, true), C("IND_EMIT", 1, true), C("COD_PART", 60), C("COD_MOD", 2, true),
                  N("COD_SIT", 2, true), C("SER", 3), N("NUM_DOC", 9), N("CHV_NFE", 44, true), D("DT_DOC"),
                  D("DT_E_S"), V("VL_DOC"), C("IND_PGTO", 1, true), V("VL_DESC"), V("VL_ABAT_NT"), V("VL_MERC"),
                  C("IND_FRT", 1, true), V("VL_FRT"), V("VL_SEG"), V("VL_OUT_DA"), V("VL_BC_ICMS"), V("VL_ICMS"),
                  V("VL_BC_ICMS_ST"), V("VL_ICMS_ST"), V("VL_IPI"), V("VL_PIS"), V("VL_COFINS"), V("VL_PIS_ST"),
                  V("VL_COFINS_ST")}},
        {"C170", {N("NUM_ITEM", 3), C("COD_ITEM", 60), C("DESCR_COMPL"), V("QTD", 5), C("UNID", 6), V("VL_ITEM"),
                  V("VL_DESC"), C("IND_MOV", 1, true), N("CST_ICMS", 3, true), N("CFOP", 4, true), C("COD_NAT", 10),
                  V("VL_BC_ICMS"), V("ALIQ_ICMS", 2, 6), V("VL_ICMS"), V("VL_BC_ICMS_ST"), V("ALIQ_ST"),
                  V("VL_ICMS_ST"), C("IND_APUR", 1, true), C("CST_IPI", 2, true), C("COD_ENQ", 3, true),
                  V("VL_BC_IPI"), V("ALIQ_IPI", 2, 6), V("VL_IPI"), N("CST_PIS", 2, true), V("VL_BC_PIS"),
                  V("ALIQ_PIS", 4, 8), V("QUANT_BC_PIS", 3), V("ALIQ_PIS_REAIS", 4), V("VL_PIS"),
                  N("CST_COFINS", 2, true), V("VL_BC_COFINS"), V("ALIQ_COFINS", 4, 8), V("QUANT_BC_COFINS", 3),
                  V("ALIQ_COFINS_REAIS", 4), V("VL_COFINS"), C("COD_CTA"), Since(V("VL_ABAT_NT"), 14)}},
        {"C190", {N("CST_ICMS", 3, true), N("CFOP", 4, true), V("ALIQ_ICMS", 2, 6), V("VL_OPR"), V("VL_BC_ICMS"),
                  V("VL_ICMS"), V("VL_BC_ICMS_ST"), V("VL_ICMS_ST"), V("VL_RED_BC"), V("VL_IPI"), C("COD_OBS", 6)}},
        {"C990", {N("QTD_LIN_C")}},
        {"D001", {C("IND_MOV", 1)}},
        {"D990", {N("QTD_LIN_D")}},
        {"E001", {C("IND_MOV", 1)}},
        {"E100", {D("DT_INI"), D("DT_FIN")}},
        {"E110", Amounts({"VL_TOT_DEBITOS", "VL_AJ_DEBITOS", "VL_TOT_AJ_DEBITOS", "VL_ESTORNOS_CRED",
                          "VL_TOT_CREDITOS", "VL_AJ_CREDITOS", "VL_TOT_AJ_CREDITOS", "VL_ESTORNOS_DEB",
                          "VL_SLD_CREDOR_ANT", "VL_SLD_APURADO", "VL_TOT_DED", "VL_ICMS_RECOLHER",
                          "VL_SLD_CREDOR_TRANSPORTAR", "DEB_ESP"})},
        {"E990", {N("QTD_LIN_E")}},
        {"G001", {C("IND_MOV", 1, true)}},
        {"G990", {N("QTD_LIN_G")}},
        {"H001", {C("IND_MOV", 1, true)}},
        {"H005", {D("DT_INV"), V("VL_INV"), C("MOT_INV", 2, true)}},
        {"H010", {C("COD_ITEM", 60), C("UNID", 6), V("QTD", 3), V("VL_UNIT", 6), V("VL_ITEM"), C("IND_PROP", 1, true),
                  C("COD_PART", 60), C("TXT_COMPL"), C("COD_CTA"), V("VL_ITEM_IR")}},
        {"H990", {N("QTD_LIN_H")}},
        {"K001", {C("IND_MOV", 1, true)}},
        {"K990", {N("QTD_LIN_K")}},
        {"1001", {N("IND_MOV", 1, true)}},
        {"1010", Answers({{"IND_EXP", 0}, {"IND_CCRF", 0}, {"IND_COMB", 0}, {"IND_USINA", 0}, {"IND_VA", 0},
                          {"IND_EE", 0}, {"IND_CART", 0}, {"IND_FORM", 0}, {"IND_AER", 0}, {"IND_GIAF1", 13},
                          {"IND_GIAF3", 13}, {"IND_GIAF4", 13}, {"IND_REST_RESSARC_COMPL_ICMS", 14}})},
        {"1990", {N("QTD_LIN_1")}},
        {"9001", {N("IND_MOV", 1, true)}},
        {"9900", {C("REG_BLC", 4), N("QTD_REG_BLC")}},
        {"9990", {N("QTD_LIN_9")}},
        {"9999", {N("QTD_LIN")}},
    };
    return r;
}

// The reference points into the static table and not into a copy, which is what lets EfdRecord
// keep the address for its whole life.
const QList<Field>& AllFields(const QString& code)
{
    const auto it = Registers().constFind(code);
    if (it == Registers().constEnd())
        throw TaxFileError(QStringLiteral("Registro da EFD desconhecido: %1").arg(code));
    return it.value();
}

// Searches the fields of all versions, since a record does not know yet which version it will be
// written in. An unknown name throws here, at the set() call, and not when the file is built.
const Field& FieldNamed(const QString& code, const QList<Field>& fields, const char* name)
{
    for (const Field& f : fields)
        if (qstrcmp(f.name, name) == 0)
            return f;
    throw TaxFileError(QStringLiteral("O registro %1 da EFD não tem o campo %2").arg(code, QString::fromLatin1(name)));
}

// Latin-1 text: the cleaned value, characters outside Latin-1 folded to ASCII.
QByteArray Latin1(const QString& text)
{
    const QString clean = CleanTaxText(text);
    QByteArray out;
    out.reserve(clean.size());
    for (const QChar c : clean) {
        // Code points up to 0xFF have the same value in Latin-1, so one byte holds them, accents
        // included. Others go through AsciiTaxText one at a time, and the result need not be one
        // byte long, so sizes are checked only after this conversion.
        if (c.unicode() <= 0xFF)
            out += char(c.unicode());
        else
            out += AsciiTaxText(QString(c)).toLatin1();
    }
    return out;
}

// Turns one stored value into the bytes between two separators. The std::get calls rely on the
// set() overloads, which let a field hold only the types its kind can be read as here.
QByteArray Format(const QString& code, const Field& f, const EfdRecord::Value& v)
{
    const auto name = QLatin1String(f.name);
    switch (f.kind) {
    case K::Text: {
        QByteArray text = Latin1(std::get<QString>(v));
        // A cut can leave a space at the new end, for example when it falls between two words, so
        // the shortened text is trimmed again.
        if (f.size > 0 && text.size() > f.size)
            text = text.left(f.size).trimmed();
        return text;
    }
    case K::Number: {
        QString digits;
        // A number field holds either an integer or text, depending on the set() overload used.
        // Text suits long codes such as the 44 digits of CHV_NFE, which no 64-bit integer can
        // hold.
        if (const auto* n = std::get_if<qint64>(&v)) {
            if (*n < 0)
                throw TaxFileError(QStringLiteral("Número negativo no campo %1 do registro %2").arg(name, code));
            digits = QString::number(*n);
        } else {
            digits = DigitsOnly(std::get<QString>(v));
        }
        // Without digits the field stays empty. This has to come before the padding, which would
        // otherwise turn a missing CNPJ into 14 zeros.
        if (digits.isEmpty())
            return {};
        // COD_VER has the exact size 3, so 19 becomes 019. Padding only lengthens; a number that
        // is too long falls through to the check below.
        if (f.exact && digits.size() < f.size)
            digits = digits.rightJustified(f.size, u'0');
        if (f.size > 0 && digits.size() > f.size)
            throw TaxFileError(QStringLiteral("O valor %1 não cabe no campo %2 do registro %3").arg(digits, name, code));
        return digits.toLatin1();
    }
    case K::Date: {
        const QDate d = std::get<QDate>(v);
        return d.isValid() ? d.toString(QStringLiteral("ddMMyyyy")).toLatin1() : QByteArray();
    }
    case K::Decimal: {
        const Money m = std::get<Money>(v);
        if (m.isNegative())
            throw TaxFileError(QStringLiteral("Valor negativo no campo %1 do registro %2: %3").arg(name, code, m.toPlain(2)));
        QByteArray text = m.toPlain(f.decimals).toLatin1();
        text.replace('.', ',');
        // One character is taken off for the comma: 1234,56 has 7 characters but counts as 6 and
        // fits a size of 6.
        if (f.size > 0 && text.size() - 1 > f.size)
            throw TaxFileError(QStringLiteral("O valor %1 não cabe no campo %2 do registro %3").arg(m.toPlain(f.decimals), name, code));
        return text;
    }
    }
    // Each kind returns or throws inside the switch, so this is reached only by a value outside
    // the enum.
    return {};
}

// Needs a code that is not empty. The codes passed in come from EfdRecord, whose constructor
// accepts only those in the table.
QChar BlockOf(const QString& code) { return code.at(0); }

} // namespace

// Goes through the whole list and keeps the last start date that is not after the period's end: 31
// August 2012 gives 6, 30 June 2012 gives 5. Periods after the last entry keep its code, so a new
// layout takes effect only once its date is added.
int CodVerFor(const QDate& periodEnd)
{
    int code = 0;
    for (const Version& v : Versions())
        if (periodEnd >= v.from)
            code = v.code;
    if (code == 0)
        throw TaxFileError(QStringLiteral("Não há leiaute da EFD ICMS/IPI para períodos anteriores a 2009."));
    return code;
}

QList<Field> FieldsOf(const QString& code, int version)
{
    QList<Field> out;
    for (const Field& f : AllFields(code))
        if (version >= f.fromVersion)
            out.append(f);
    return out;
}

// Looking the code up here makes an unknown register throw at once, so an existing record always
// has a field table.
EfdRecord::EfdRecord(const QString& code)
    : m_code(code), m_fields(&AllFields(code))
{
}

EfdRecord& EfdRecord::set(const char* field, const QString& value)
{
    const Kind k = FieldNamed(m_code, *m_fields, field).kind;
    // Numbers are accepted as text too, because documents and postal codes usually arrive
    // formatted; Format() later reduces them to digits.
    if (k != K::Text && k != K::Number)
        throw TaxFileError(QStringLiteral("O campo %1 do registro %2 não recebe texto").arg(QString::fromLatin1(field), m_code));
    m_values.insert(QString::fromLatin1(field), value);
    // The cached line must go whenever a value changes, in this overload and the others, or line()
    // would return the old contents.
    m_line.clear();
    return *this;
}

EfdRecord& EfdRecord::set(const char* field, qint64 value)
{
    if (FieldNamed(m_code, *m_fields, field).kind != K::Number)
        throw TaxFileError(QStringLiteral("O campo %1 do registro %2 não recebe número").arg(QString::fromLatin1(field), m_code));
    m_values.insert(QString::fromLatin1(field), value);
    m_line.clear();
    return *this;
}

EfdRecord& EfdRecord::set(const char* field, const QDate& value)
{
    if (FieldNamed(m_code, *m_fields, field).kind != K::Date)
        throw TaxFileError(QStringLiteral("O campo %1 do registro %2 não recebe data").arg(QString::fromLatin1(field), m_code));
    m_values.insert(QString::fromLatin1(field), value);
    m_line.clear();
    return *this;
}

EfdRecord& EfdRecord::set(const char* field, Money value)
{
    if (FieldNamed(m_code, *m_fields, field).kind != K::Decimal)
        throw TaxFileError(QStringLiteral("O campo %1 do registro %2 não recebe valor").arg(QString::fromLatin1(field), m_code));
    m_values.insert(QString::fromLatin1(field), value);
    m_line.clear();
    return *this;
}

EfdRecord& EfdRecord::setDocument(const char* cnpjField, const char* cpfField, const QString& document)
{
    const QString digits = DigitsOnly(document);
    // The length is checked before either field is touched, so a refused document leaves the
    // record as it was.
    if (digits.size() != 14 && digits.size() != 11)
        throw TaxFileError(QStringLiteral("O documento %1 não é um CNPJ nem um CPF").arg(document));
    set(cnpjField, digits.size() == 14 ? digits : QString());
    set(cpfField, digits.size() == 11 ? digits : QString());
    return *this;
}

// A laid-out line is never empty, as it has at least the code and its separators, so an empty
// m_line can mean that nothing is cached. The version is compared as well because it changes which
// fields appear.
QByteArray EfdRecord::line(int version) const
{
    if (!m_line.isEmpty() && m_lineVersion == version)
        return m_line;
    QByteArray out = "|" + m_code.toLatin1() + "|";
    for (const Field& f : *m_fields) {
        // A field that is too new gets no separator either, even when it holds a value: below
        // version 11 register 0200 ends after ALIQ_ICMS, without an empty place for CEST.
        if (version < f.fromVersion)
            continue;
        const auto it = m_values.constFind(QString::fromLatin1(f.name));
        // A field that was never set leaves its place empty between two separators, whereas an
        // amount set to zero is still formatted as a number.
        if (it != m_values.constEnd())
            out += Format(m_code, f, it.value());
        out += '|';
    }
    m_line = out;
    m_lineVersion = version;
    return out;
}

EfdFile::EfdFile(const QDate& start, const QDate& end)
    : m_start(start), m_end(end), m_version(0)
{
    if (!start.isValid() || !end.isValid() || start.day() != 1 || end.year() != start.year()
        || end.month() != start.month() || end.day() != start.daysInMonth())
        throw TaxFileError(QStringLiteral("O período da EFD ICMS/IPI deve ser um mês inteiro, do primeiro ao último dia."));
    // Runs after the check, so the version is only ever derived from a valid last day of a month.
    m_version = CodVerFor(end);
}

void EfdFile::add(const EfdRecord& record)
{
    const QString& code = record.code();
    // These registers carry flags and counts that build() derives from the other lines. A second
    // copy from the caller would make the totals disagree with the contents.
    const bool writtenByTheFile = code != QLatin1String("0000")
        && (code.endsWith(QLatin1String("001")) || code.endsWith(QLatin1String("990")) || code.startsWith(u'9'));
    if (writtenByTheFile)
        throw TaxFileError(QStringLiteral("O registro %1 da EFD é escrito pelo próprio arquivo").arg(code));
    m_records.append(record);
}

// Works on copies and local lists, so it can be called again after more records are added.
EfdFile::Built EfdFile::build() const
{
    const auto count = [this](const char* code) {
        return std::count_if(m_records.cbegin(), m_records.cend(),
                             [code](const EfdRecord& r) { return r.code() == QLatin1String(code); });
    };
    for (const char* required : {"0000", "0005", "E100", "E110", "1010"})
        if (count(required) == 0)
            throw TaxFileError(QStringLiteral("Falta o registro %1, obrigatório na EFD ICMS/IPI.").arg(QLatin1String(required)));
    if (count("0000") != 1)
        throw TaxFileError(QStringLiteral("A EFD ICMS/IPI tem um só registro 0000."));

    QList<QByteArray> lines;
    QList<QString> codes; // the code of each line, for block 9
    // The two lists grow together, one code per line. Lines have to go through here, or block 9
    // would miss them in its counts.
    const auto put = [&](const EfdRecord& r) {
        lines.append(r.line(m_version));
        codes.append(r.code());
    };
    // The flag is 0 for a block with records and 1 for an empty one. Blocks 1 and 9 declare it as
    // a number in the table and the others as text, so the matching set() overload has to be
    // chosen.
    const auto opening = [&](const QString& block, bool filled) {
        EfdRecord r(block + QStringLiteral("001"));
        const char* field = block == QLatin1String("B") ? "IND_DAD" : "IND_MOV";
        if (block == QLatin1String("1") || block == QLatin1String("9"))
            r.set(field, qint64(filled ? 0 : 1));
        else
            r.set(field, filled ? "0" : "1");
        put(r);
    };

    QStringList blocks{QStringLiteral("0"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                       QStringLiteral("E"), QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("K"),
                       QStringLiteral("1")};
    if (m_version < BlockBFrom)
        blocks.removeAll(QStringLiteral("B"));
    if (m_version < BlockKFrom)
        blocks.removeAll(QStringLiteral("K"));
    // Catches both records of a block dropped just above and letters that are not in the list.
    // Without it they would be left out silently, since the loop below visits only the listed
    // blocks.
    for (const EfdRecord& r : m_records)
        if (!blocks.contains(BlockOf(r.code())))
            throw TaxFileError(QStringLiteral("O registro %1 não existe no leiaute %2 da EFD").arg(r.code()).arg(m_version, 3, 10, QLatin1Char('0')));

    for (const QString& block : blocks) {
        QList<EfdRecord> own;
        for (const EfdRecord& r : m_records)
            if (BlockOf(r.code()) == block.at(0) && r.code() != QLatin1String("0000"))
                own.append(r);
        if (block == QLatin1String("0")) {
            // A copy is changed, so the caller's record stays as given. The version and dates set
            // here replace whatever the caller put in those fields.
            EfdRecord r0000 = *std::find_if(m_records.cbegin(), m_records.cend(),
                                            [](const EfdRecord& r) { return r.code() == QLatin1String("0000"); });
            r0000.set("COD_VER", qint64(m_version)).set("DT_INI", m_start).set("DT_FIN", m_end);
            put(r0000);
            // A stable sort on the code alone, so several registers with the same code, such as
            // 0150 lines, stay in the order they were added.
            std::stable_sort(own.begin(), own.end(), [](const EfdRecord& a, const EfdRecord& b) { return a.code() < b.code(); });
        }
        // Taken before the opening is written, and in block 0 after 0000. For 0000, 0001, 0005 and
        // 0990 it is 1, and the count below is 3 - 1 + 1 + 1 = 4. An empty block gives 2, its
        // opening and closing.
        const qsizetype first = lines.size();
        opening(block, !own.isEmpty() || block == QLatin1String("0"));
        for (const EfdRecord& r : own)
            put(r);
        EfdRecord closing(block + QStringLiteral("990"));
        // Block 0 counts the 0000 line before its opening.
        const qint64 blockLines = lines.size() - first + 1 + (block == QLatin1String("0") ? 1 : 0);
        // The count field has a different name in each block, so it is taken as the first field of
        // the closing. The name points to a string literal and outlives the temporary list.
        closing.set(FieldsOf(closing.code(), m_version).first().name, blockLines);
        put(closing);
    }

    // Block 9: a 9900 per code present, itself, 9990 and 9999 included.
    QList<QString> present;
    QHash<QString, qint64> perCode;
    // Keeps the codes in order of first appearance, which becomes the order of the 9900 lines.
    for (const QString& c : codes) {
        if (!perCode.contains(c))
            present.append(c);
        ++perCode[c];
    }
    present += {QStringLiteral("9001"), QStringLiteral("9900"), QStringLiteral("9990"), QStringLiteral("9999")};
    perCode[QStringLiteral("9001")] = 1;
    // There is one 9900 line per entry of the list, the one for 9900 itself included, so this must
    // wait until the four codes of block 9 are in. With 20 codes before it, the list has 24
    // entries and the count is 24.
    perCode[QStringLiteral("9900")] = present.size();
    perCode[QStringLiteral("9990")] = 1;
    perCode[QStringLiteral("9999")] = 1;
    EfdRecord r9001("9001");
    put(r9001.set("IND_MOV", qint64(0)));
    for (const QString& c : present) {
        EfdRecord r("9900");
        put(r.set("REG_BLC", c).set("QTD_REG_BLC", perCode.value(c)));
    }
    EfdRecord r9990("9990");
    // The 9900 lines plus 9001, 9990 and 9999: with 24 entries the block has 27 lines.
    put(r9990.set("QTD_LIN_9", qint64(present.size() + 3)));
    EfdRecord r9999("9999");
    // The argument is evaluated before put() appends the line, so 1 is added for 9999 itself.
    put(r9999.set("QTD_LIN", qint64(lines.size() + 1)));

    Built built;
    built.lines = int(lines.size());
    for (const QByteArray& l : lines) {
        built.content += l;
        built.content += "\r\n";
    }
    return built;
}

EfdFile::Built EfdFile::write(const QString& path) const
{
    // Building comes first, so a missing or refused record throws before anything is written to
    // the path.
    Built built = build();
    WriteWholeFile(path, built.content);
    return built;
}

} // namespace efd
