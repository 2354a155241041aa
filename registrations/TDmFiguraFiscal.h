#pragma once
// The fiscal figures (FIGUREAUDITING) with their rules (ITEMFIGUREAUDITING): per
// company, origin and destination state and finality, the CFOP, the ICMS situation
// and the Simples situation, the rates, reductions, substitution and margin, ISS, the
// fiscal printer's code, DIFAL and the document's message. Only usable rules load
// (status 'A' or none); the figure 999999 never loads. Rules are added, changed and
// excluded only while the figure is new or edited and reach the database with the
// figure's save (new ones get their keys there); a rule's company, states, finality
// and CFOP are fixed once it exists. A rule may not repeat the company, states,
// finality and CFOP of another rule of the figure as it stands now, rules added in
// the same edit included. Excluding a rule marks it 'I'; deleting the figure deletes
// it with its rules (the database refuses one that products or documents use).
// Owned by its parent (the figure form); UI thread only; results as in
// RegistrationModule.

#include "registrations/RegistrationModule.h"

class TDmFiguraFiscal final : public RegistrationModule
{
    Q_OBJECT

public:
    explicit TDmFiguraFiscal(DbConnection& connection, QObject* parent = nullptr);

    SqlQuery* sqqFiguraFiscal;
    SqlQuery* sqqItemFiguraFiscal;
    // The figure's usable rules.
    ClientDataSet* cdsItemFiguraFiscal;

    // The rule dialog, while the figure is new or edited. False: nothing to do.
    bool StartRuleInsert();
    bool StartRuleEdit();
    // "Excluir": the current rule becomes inactive (written with the figure).
    bool ExcludeRule();
    bool IsRuleEditing() const;
    bool IsRuleNew() const;

    // Enter in the rule's company or CFOP code.
    RegistrationResult CheckRuleCompany(const QString& typed);
    RegistrationResult CheckRuleCfop(const QString& typed);
    // The searches of those two fields ("COP_ID", "CFO_ID").
    RegistrationSearchRequest RuleSearchRequest(const QString& field) const;
    void SetRuleCode(const QString& field, const QVariant& code);

    // A CST was chosen or the credit switch changed: the CSOSN follows the table.
    void DeriveCsosn();
    // Whether the credit switch grants the Simples credit ('S').
    bool RuleGivesCredit() const;

    // "Gravar" of the rule dialog: the checks in order; the first refused names the
    // field whose control takes the focus. Passed: derived values set, empty amounts
    // 0, the server's date, the rule posted (in memory). A failure of the dataset is
    // Failed, with "Erro ao Gravar Intem da Figura Fiscal: " in the day log.
    RegistrationResult SaveRule();
    void CancelRule();

private:
    RegistrationResult saveRule();
    RegistrationResult refuse(const QString& field, const QString& message) const;
    QString ruleText(const char* field) const;
};
