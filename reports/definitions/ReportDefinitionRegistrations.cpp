/*
 * Declares how a report definition, its filters and its users are filled in, checked and written.
 * Each builder binds a dataset and query of TDmReport to a key and checks, and returns them as one
 * value. A check answers with an empty string to accept or a message to refuse. The filter checks
 * go back to the data module for the real columns of a table. The declarations keep plain pointers
 * into the data module, so it must outlive them.
 */
#include "reports/definitions/ReportDefinitionRegistrations.h"

#include "reports/definitions/TDmReport.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "registrations/DetailRows.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"

namespace {

bool among(const QList<CodedEntry>& choices, const QString& code)
{
    // Blanks around the code are ignored, so "03 " passes as "03", while an empty text matches no
    // code and is refused by the callers.
    return Codes(choices).contains(code.trimmed());
}

// An empty column list, which is what ColumnsOf gives for an unknown table, makes every name fail.
bool hasColumn(const QStringList& columns, const QString& name)
{
    return columns.contains(name.trimmed(), Qt::CaseInsensitive);
}

RegistrationLookup userLookup()
{
    RegistrationLookup l;
    l.field = QStringLiteral("USU_ID");
    l.table = QStringLiteral("USERS");
    l.keyColumn = QStringLiteral("USU_ID");
    l.display = {{QStringLiteral("USU_LOGIN"), QStringLiteral("USU_NAME")}};
    // Only a user who can log on may be given a definition.
    l.condition = QStringLiteral("USU_STATUS = 'A' AND USU_ID <> 888888");
    l.requiredMessage = QStringLiteral("O Campo usuário deve ser preenchido!");
    l.invalidMessage = QStringLiteral("O campo usuário é inválido");
    l.clearDisplay = true;
    l.search = {QStringLiteral("Consulta Usuário"), skUsers};
    return l;
}

} // namespace

const QList<CodedEntry>& ReportMenus()
{
    // The first entry is also the menu a new definition starts with, so moving the entries changes
    // that default.
    static const QList<CodedEntry> list{
        {QStringLiteral("CADASTRO"), QStringLiteral("00")},   {QStringLiteral("ENTRADA"), QStringLiteral("01")},
        {QStringLiteral("ESTOQUE"), QStringLiteral("02")},    {QStringLiteral("SAÍDA"), QStringLiteral("03")},
        {QStringLiteral("FINANCEIRO"), QStringLiteral("04")}, {QStringLiteral("ESCRITA FISCAL"), QStringLiteral("05")},
    };
    return list;
}

const QList<CodedEntry>& ReportFilterTypes()
{
    static const QList<CodedEntry> list{
        {QStringLiteral("CARACTER"), QStringLiteral("STR")},
        {QStringLiteral("NUMERICO"), QStringLiteral("INT")},
        {QStringLiteral("DATA"), QStringLiteral("DAT")},
        {QStringLiteral("PESQUISA"), kSearchFilterType},
    };
    return list;
}

QString ReportChoiceCaption(const QList<CodedEntry>& choices, const QString& code)
{
    // A code found nowhere comes back as it was given, so an unexpected stored value stays
    // visible.
    for (const CodedEntry& c : choices)
        if (c.code == code.trimmed())
            return c.caption;
    return code;
}

QString UpperCaseQueryText(const QString& text)
{
    QString out = text;
    // Works on the plain letters alone, where toUpper would change accented ones as well: "nome =
    // 'São'" becomes "NOME = 'SãO'".
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

RegistrationDeclaration ReportDefinitionRegistration(TDmReport& reports)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Report");
    d.dataSet = reports.cdsReport;
    d.query = reports.sqqReport;
    d.keyField = QStringLiteral("RPT_ID");
    d.sequence = QStringLiteral("RPT_ID");
    d.placeholderKey = 99999;
    d.search = {QStringLiteral("Consulta Relatório"), skReport};
    // The query behind the dataset loads only status A, so a definition marked inactive is no
    // longer found by it.
    d.inactiveField = QStringLiteral("RPT_STATUS");
    d.defaults = [](ClientDataSet& cds) {
        cds.FieldByName(QStringLiteral("RPT_STATUS"))->setAsString(QStringLiteral("A"));
        cds.FieldByName(QStringLiteral("RPT_MENU"))->setAsString(ReportMenus().first().code);
    };
    d.checks = {
        RequireText(QStringLiteral("RPT_NAME"), QStringLiteral("O Campo descrição deve ser preenchido!")),
        Rule(QStringLiteral("RPT_MENU"),
             [](RegistrationModule& m) {
                 return among(ReportMenus(), m.Text(QStringLiteral("RPT_MENU"))) ? QString()
                                                                                 : QStringLiteral("O Campo Menu deve ser preenchido!");
             }),
    };
    TDmReport* r = &reports;
    d.beforeWrite = [r](RegistrationModule& m) {
        if (!m.IsNew()) {
            // Another window may have deleted the definition since it was loaded:
            // neither it nor its filters and users are written again.
            const QVariant status = r->connection().queryValue(
                QStringLiteral("SELECT RPT_STATUS FROM REPORT WHERE RPT_ID = :ID"), {{QStringLiteral("ID"), m.Value(QStringLiteral("RPT_ID"))}});
            // A null status reads as empty text and is refused like any value other than A. The
            // dataset also puts RPT_STATUS in the update's condition, which covers a deletion
            // between this query and the write.
            if (status.toString().trimmed() != QLatin1String("A"))
                throw RegistrationRefusal{QString(), QStringLiteral("Este relatório foi excluído e não pode mais ser gravado!")};
        }
        // Comes after the refusal above, so a refused save leaves the query text as it was typed.
        if (!m.IsBlank(QStringLiteral("RPT_QUERY")))
            m.SetValue(QStringLiteral("RPT_QUERY"), UpperCaseQueryText(m.Text(QStringLiteral("RPT_QUERY"))));
    };
    return d;
}

RegistrationDeclaration ReportFilterRegistration(TDmReport& reports)
{
    RegistrationDeclaration d =
        NestedRegistration(QStringLiteral("ItemReport"), reports.cdsItemReport, reports.sqqItemReport, QStringLiteral("IPT_ID"));
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("IPT_DATATYPE"))->setAsString(ReportFilterTypes().first().code); };
    TDmReport* r = &reports;
    const QString filter = QStringLiteral("IPT_FILTER");
    // The order matters: the column name is normalised before it is compared with other rows and
    // with the catalogue, and the table must be filled in before its columns are asked for.
    d.checks = {
        RequireText(QStringLiteral("IPT_NAME"), QStringLiteral("O Campo nome deve ser preenchido!")),
        // The column is kept as the sibling program names it: upper case, no blanks around.
        Rule(filter,
             [filter](RegistrationModule& m) {
                 if (m.IsBlank(filter))
                     return QStringLiteral("O Campo filtro deve ser preenchido!");
                 // " peo_id " becomes "PEO_ID"; the field is set only when that differs from what
                 // it holds.
                 const QString column = m.Text(filter).trimmed().toUpper();
                 if (m.Text(filter) != column)
                     m.SetValue(filter, column);
                 return QString();
             }),
        Rule(QStringLiteral("IPT_DATATYPE"),
             [](RegistrationModule& m) {
                 return among(ReportFilterTypes(), m.Text(QStringLiteral("IPT_DATATYPE"))) ? QString()
                                                                                           : QStringLiteral("O Campo tipo deve ser preenchido!");
             }),
        RequireText(QStringLiteral("IPT_TABLE"), QStringLiteral("O Campo tabela deve ser preenchido!")),
        Rule(filter,
             [filter](RegistrationModule& m) {
                 // Compares the column name alone, not the table, so PEO_ID of two tables counts
                 // as the same filter within a definition.
                 return OtherRowMatches(*m.dataSet(), {filter}) ? QStringLiteral("filtro já existente para esse relatorio!") : QString();
             }),
        Rule(filter,
             [r, filter](RegistrationModule& m) {
                 // The table check above only asks for some text. A table that does not exist is
                 // caught here, because its column list is empty.
                 return hasColumn(r->ColumnsOf(m.Text(QStringLiteral("IPT_TABLE"))), m.Text(filter))
                     ? QString()
                     : QStringLiteral("filtro inválido nessa tabela");
             }),
        Rule(QStringLiteral("IPT_FIELD"),
             [r](RegistrationModule& m) {
                 // Only a search returns a column; for STR, INT and DAT the field is accepted
                 // whatever it holds.
                 if (m.Text(QStringLiteral("IPT_DATATYPE")).trimmed() != kSearchFilterType)
                     return QString();
                 if (m.IsBlank(QStringLiteral("IPT_FIELD")))
                     return QStringLiteral("O Campo Retorno da Pesquisa deve ser preenchido!");
                 return hasColumn(r->ColumnsOf(m.Text(QStringLiteral("IPT_TABLE"))), m.Text(QStringLiteral("IPT_FIELD")))
                     ? QString()
                     : QStringLiteral("Campo inexsistente na tabela do Sistema!");
             }),
    };
    return d;
}

RegistrationDeclaration ReportUserRegistration(TDmReport& reports)
{
    // The user's code is the row's key, typed, never drawn.
    RegistrationDeclaration d =
        NestedRegistration(QStringLiteral("ReportUsers"), reports.cdsReportUsers, reports.sqqReportUsers, QStringLiteral("USU_ID"));
    d.sequence.clear();
    d.saveErrorText = QStringLiteral("Erro a salvar registro");
    d.lookups = {userLookup()};
    d.checks = {
        RequireLookup(QStringLiteral("USU_ID")),
        Rule(QStringLiteral("USU_ID"),
             [](RegistrationModule& m) {
                 // Looks only through this definition's rows; the same user may be allowed to run
                 // other definitions.
                 return OtherRowMatches(*m.dataSet(), {QStringLiteral("USU_ID")})
                     ? QStringLiteral("Usuário já incluído nesse relatório!")
                     : QString();
             }),
    };
    return d;
}
