#include "registrations/FiscalTableRegistrations.h"

#include "registrations/FiscalCodes.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

RegistrationLookup CompanyLookup(const QString& requiredMessage)
{
    RegistrationLookup l;
    l.field = QStringLiteral("COP_ID");
    l.table = QStringLiteral("COMPANY");
    l.keyColumn = QStringLiteral("COP_ID");
    l.display = {{QStringLiteral("COP_NAME"), QStringLiteral("COP_NAME")}};
    l.requiredMessage = requiredMessage;
    l.invalidMessage = QStringLiteral("O campo Empresa é inválido");
    l.search = {QStringLiteral("Consulta Empresa"), skCompany};
    return l;
}

RegistrationDeclaration AliquotRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Aliquot");
    d.query = basic.sqqAliquot;
    d.keyField = QStringLiteral("ALQ_ID");
    d.sequence = QStringLiteral("ALQ_ID");
    d.search = {QStringLiteral("Consulta Aliquota"), skAliquot};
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
    RegistrationDeclaration d;
    d.name = QStringLiteral("Cfop");
    d.query = basic.sqqCFOP;
    d.whereFields = basic.WhereFields(d.query);
    d.keyField = QStringLiteral("CFO_ID");
    d.sequence = QStringLiteral("CFO_ID");
    d.dateField = QStringLiteral("SYSDATE");
    d.deleteQuestion = QStringLiteral("Deseja excluir este registro? ");
    d.search = {QStringLiteral("Consulta CFOP - Natureza Operação"), skCfop};
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("CFO_STATUS"))->setAsString(QStringLiteral("A")); };
    d.checks = {
        RequireText(QStringLiteral("CFO_CODE"), QStringLiteral("O Campo CFOP deve ser preenchido!")),
        Rule(QStringLiteral("CFO_CODE"),
             [](RegistrationModule& m) {
                 // Fiscal documents carry the code as four digits; the first says the direction.
                 const QString code = m.Text(QStringLiteral("CFO_CODE")).trimmed();
                 if (!IsCfopCode(code))
                     return QStringLiteral("O campo CFOP é inválido");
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
    RegistrationDeclaration d;
    d.name = QStringLiteral("TempNF");
    d.query = basic.sqqModeloNF;
    d.keyField = QStringLiteral("TNF_ID");
    d.sequence = QStringLiteral("TNF_ID");
    d.dateField = QStringLiteral("SYSDATE");
    d.search = {QStringLiteral("Consulta Modelo de Documento Fiscal"), skTemplateNF};
    d.lookups = {CompanyLookup(QStringLiteral("O campo Empresa deve ser preenchido"))};
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("TNF_STATUS"))->setAsString(QStringLiteral("A")); };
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
        if (m.IsNew())
            return QString();
        const QVariant stored = m.connection().queryValue(QStringLiteral("SELECT TNF_SEQNFE FROM TEMPLATENF WHERE TNF_ID = :ID"),
                                                          {{QStringLiteral("ID"), m.Value(QStringLiteral("TNF_ID"))}});
        const int typed = m.Field(QStringLiteral("TNF_SEQNFE"))->asInteger();
        if (!stored.isValid() || typed >= stored.toInt())
            return QString();
        return QStringLiteral("O Nro de Documento %1 é menor que o último número usado (%2): as NF-e de números já "
                              "emitidos são rejeitadas pela SEFAZ. Deseja voltar a numeração?")
            .arg(typed)
            .arg(stored.toInt());
    })};
    return d;
}
