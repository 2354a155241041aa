#pragma once
// How the documents find the rule of a product's fiscal figure, and how a company's
// rules are copied to another company. A rule (ITEMFIGUREAUDITING) applies to one
// company, one origin and one destination state and one finality; only usable rules
// count (status 'A' or none) of an active figure, and when an operation type is
// given, only rules whose CFOP that type still allows (active ITEMTYPEOPERATION row).
// Of several matches the oldest rule (lowest IFG_ID) is the one, so the choice never
// depends on how the server happens to return rows. Every value is bound.
// Any thread with its own connection; both throw DbError only as said below.

#include "platform/base/Money.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class DbConnection;

struct FiscalRuleCriteria {
    int figureId = 0;
    int companyId = 0;           // 0: a rule of any company
    QString origin;              // IFG_UFHOME; empty: any
    QString destination;         // IFG_DESTINATION; empty: any
    QList<int> finalities;       // the rule's finality is one of these; empty: any
    QList<int> excludedFinalities;
    int operationTypeId = 0;     // 0: any CFOP
};

// The parts of the chosen rule the documents take first; the rest they read by id.
struct FiscalRule {
    int id = 0;
    int cfopId = 0;
    QString cfopCode;
    int finality = 0;
    QString cst;                 // IFG_OPERATION
    int csosn = 0;
    Money icmsRate;
};

// The rule that applies, or nullopt when none does. Throws DbError when the query fails.
std::optional<FiscalRule> FindFiscalRule(DbConnection& connection, const FiscalRuleCriteria& criteria);

// The question FindFiscalRule asks, as a statement that selects the chosen rule's
// IFG_ID (the oldest of the matches), its values added to `params`: for a document
// that reads the rule's row with everything else it needs in one question
// ("... IFG.IFG_ID = (" + FiscalRuleSelection(...) + ")"). `figureColumn`, when given,
// is the column of the caller's statement that holds the figure (PRD.FGA_ID) in
// place of criteria.figureId. The rule's own aliases are IFG2 and FGA2.
QString FiscalRuleSelection(const FiscalRuleCriteria& criteria, QVariantMap& params,
                            const QString& figureColumn = QString());

// Copies the usable rules of company `source` into company `target` through the
// stored procedure SP_FIGURECLONE: each rule whose figure, states, finality and CFOP
// the target has no usable rule for, so running it again copies nothing. Answers how
// many rules were copied, or -1 when the copy failed: nothing was copied, the day log
// has "ERRO AO EXECUTAR SP_FIGURECLONE( <text>)" and `error` the server's words.
int CloneFiscalFigure(DbConnection& connection, int source, int target, QString* error = nullptr);
