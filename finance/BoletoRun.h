#pragma once
// The boleto run of the receivables window: the boletos of the marked titles of the
// search (one per customer, company and title number: the grouped title), staged in
// cdsBillet, their digitable lines written back to every title of each group, the
// printed flag and the run's remittance file. QtCore; UI thread. Nothing is written
// to the titles until every boleto of the run could be built: a refusal names the
// title and leaves the database as it was.

#include "core/bank/Boleto.h"
#include "core/base/Outcome.h"

#include <QDate>
#include <QList>
#include <QString>

#include <vector>

class DbConnection;
class TDmAccReceivable;

struct BoletoRunItem {
    Boleto boleto;
    int companyId = 0;
    int customerId = 0;
    QString customerName;
    QString email;
    QString pdfName;        // file name of its PDF, safe characters only
    QList<int> markedTitles; // the marked search rows (ACR_ID) this boleto stands for
};

struct BoletoRun {
    BoletoBank bank;
    int bankAccountId = 0;
    std::vector<BoletoRunItem> items;

    std::vector<Boleto> boletos() const;
};

// "A emissão de boleto ..." when the grid holds titles of more than one bank.
Outcome CheckSingleBank(TDmAccReceivable& dm);

// Builds the boletos of the marked rows of the search set, fills cdsBillet and
// writes each group's digitable line (dots as blanks) in one transaction. A title
// already sent to the bank (it has a digitable line of this account) keeps its
// number. NothingToDo when no row is marked.
OutcomeWith<BoletoRun> BuildBoletos(TDmAccReceivable& dm, const QDate& processDate);

// ACR_PRINTBILLET := 'S' on the titles; a failure is logged and answered.
Outcome MarkBoletosPrinted(DbConnection& db, const QList<int>& titles);

// The run's remittance file in `folder`, numbered from the bank account.
OutcomeWith<QString> SaveRunRemittance(DbConnection& db, const BoletoRun& run, const QString& folder);

// The same remittance written to `path`, chosen by the user; refused, without using
// a number, when that file exists.
OutcomeWith<QString> SaveRunRemittanceAs(DbConnection& db, const BoletoRun& run, const QString& path);
