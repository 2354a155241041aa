/*
 * Declares how three small fiscal tables are registered: each function takes the common
 * declaration from TDmBasic::Registration and adds its defaults, look-ups and checks. Checks
 * written as lambdas get the RegistrationModule as an argument, read the record through it and
 * answer an empty text when there is nothing to say. The document model adds a confirmation that
 * compares the typed number with the database. The two look-ups at the top are shared with other
 * declarations.
 */
#include "registrations/FiscalTableRegistrations.h"

#include "registrations/FiscalCodes.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

// The caller chooses the message for an empty company, as the wording differs between
// registrations; the one for an invalid code is the same for all of them.
RegistrationLookup CompanyLookup(const QString& requiredMessage)
{
    return CodeLookup(QStringLiteral("COP_ID"), QStringLiteral("COMPANY"), {QStringLiteral("COP_NAME")}, requiredMessage,
                      QStringLiteral("O campo Empresa é inválido"), {QStringLiteral("Consulta Empresa"), skCompany});
}

RegistrationLookup CfopLookup()
{
    RegistrationLookup l = CodeLookup(QStringLiteral("CFO_ID"), QStringLiteral("CODEFISCOOPERATION"),
                                      {QStringLiteral("CFO_CODE"), QStringLiteral("CFO_DESCRIPTION")},
                                      QStringLiteral("O Campo CFOP deve ser preenchido!"), QStringLiteral("O campo CFOP é inválido"),
                                      {QStringLiteral("Consulta CFOP - Natureza Operação"), skCfop});
    l.clearDisplay = true;
    return l;
}

RegistrationDeclaration AliquotRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqAliquot, QStringLiteral("Aliquot"), QStringLiteral("ALQ_ID"),
                                                   QStringLiteral("ALQ_ID"), {QStringLiteral("Consulta Aliquota"), skAliquot});
    // The rate has two checks with separate messages because the range 0 to 100 includes 0: a rate
    // left at zero is reported as not filled in, not as out of range.
    d.checks = {
        RequireNonZero(QStringLiteral("ALQ_ALIQUOT"), QStringLiteral("O Campo Aliquota deve ser preenchido!")),
        RequirePercentage(QStringLiteral("ALQ_ALIQUOT"), QStringLiteral("O Campo Aliquota deve estar entre 0 e 100!")),
        RequireText(QStringLiteral("ALQ_NAME"), QStringLiteral("O Campo Descrição deve ser preenchido!")),
        RequireText(QStringLiteral("ALQ_IDCOUPOM"), QStringLiteral("O Campo Posição ECF deve ser preenchido!")),
    };
    return d;
}

RegistrationDeclaration CfopRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqCFOP, QStringLiteral("Cfop"), QStringLiteral("CFO_ID"), QStringLiteral("CFO_ID"),
                                                   {QStringLiteral("Consulta CFOP - Natureza Operação"), skCfop});
    d.dateField = QStringLiteral("SYSDATE");
    d.deleteQuestion = QStringLiteral("Deseja excluir este registro? ");
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("CFO_STATUS"))->setAsString(QStringLiteral("A")); };
    d.checks = {
        RequireText(QStringLiteral("CFO_CODE"), QStringLiteral("O Campo CFOP deve ser preenchido!")),
        Rule(QStringLiteral("CFO_CODE"),
             [](RegistrationModule& m) {
                 // Fiscal documents carry the code as four digits; the first says the direction.
                 const QString code = m.Text(QStringLiteral("CFO_CODE")).trimmed();
                 // IsCfopCode wants four characters, so an empty code fails here as well; the
                 // RequireText before it has the clearer message for that case.
                 if (!IsCfopCode(code))
                     return QStringLiteral("O campo CFOP é inválido");
                 // Stores the trimmed form, so " 5102" becomes "5102". This comes after the test,
                 // so a refused code stays as typed, and only while the record is being edited, so
                 // checking a record at rest does not change it.
                 if (m.IsEditing())
                     m.SetValue(QStringLiteral("CFO_CODE"), code);
                 return QString();
             }),
        RequireText(QStringLiteral("CFO_DESCRIPTION"), QStringLiteral("O Campo Descrição deve ser preenchido!")),
    };
    return d;
}

RegistrationDeclaration TemplateNfRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqModeloNF, QStringLiteral("TempNF"), QStringLiteral("TNF_ID"),
                                                   QStringLiteral("TNF_ID"), {QStringLiteral("Consulta Modelo de Documento Fiscal"), skTemplateNF});
    d.dateField = QStringLiteral("SYSDATE");
    // Declares the look-up for COP_ID, the same field RequireLookup names below; the two have to
    // stay together.
    d.lookups = {CompanyLookup(QStringLiteral("O campo Empresa deve ser preenchido"))};
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("TNF_STATUS"))->setAsString(QStringLiteral("A")); };
    // The NF-e number has a check for being filled in and another for being negative, while the
    // series has only the second, so no message here asks for a missing series.
    d.checks = {
        RequireLookup(QStringLiteral("COP_ID")),
        RequireText(QStringLiteral("TNF_TEMPLATE"), QStringLiteral("O Campo Modelo deve ser preenchido!")),
        RequireText(QStringLiteral("TNF_DESCRIPTION"), QStringLiteral("O Campo Descrição deve ser preenchido!")),
        RefuseNegative(QStringLiteral("TNF_SERIE"), QStringLiteral("O Campo Série não pode ser negativo!")),
        RequireText(QStringLiteral("TNF_SEQNFE"), QStringLiteral("O Campo Nro da NF-E deve ser preenchido!")),
        RefuseNegative(QStringLiteral("TNF_SEQNFE"), QStringLiteral("O Campo Nro da NF-E não pode ser negativo!")),
    };
    // Compared with the number stored now, which the NF-e of other terminals may have
    // moved on since the model was loaded.
    d.confirmations = {Rule(QStringLiteral("TNF_SEQNFE"), [](RegistrationModule& m) {
        // A new record has no stored number that the typed one could fall behind.
        if (m.IsNew())
            return QString();
        const QVariant stored = m.connection().queryValue(QStringLiteral("SELECT TNF_SEQNFE FROM TEMPLATENF WHERE TNF_ID = :ID"),
                                                          {{QStringLiteral("ID"), m.Value(QStringLiteral("TNF_ID"))}});
        const int typed = m.Field(QStringLiteral("TNF_SEQNFE"))->asInteger();
        // Without a stored number there is nothing to compare. An equal number passes: with 1500
        // stored, 1500 and 1501 raise no question, while 1499 does.
        if (!stored.isValid() || typed >= stored.toInt())
            return QString();
        // The texts of the checks above refuse the record; this one is a question the user may
        // accept, which is why it belongs to `confirmations`. It shows the typed number first and
        // the stored one second.
        return QStringLiteral("O Nro de Documento %1 é menor que o último número usado (%2): as NF-e de números já "
                              "emitidos são rejeitadas pela SEFAZ. Deseja voltar a numeração?")
            .arg(typed)
            .arg(stored.toInt());
    })};
    return d;
}
