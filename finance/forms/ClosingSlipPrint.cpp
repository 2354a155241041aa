/*
 * Loads the money data of one cash day, adds a header of company, user and time, and sends the
 * slip one way: as text lines to the receipt printer when PRINTPORT is set, else as a page report
 * with the company picture. The form overload only supplies the session's connection and joins the
 * same path.
 */
#include "finance/forms/ClosingSlipPrint.h"

#include "finance/ClosingSlip.h"
#include "finance/ClosingSlipReport.h"
#include "finance/forms/TFrmClosingCash.h"

#include "core/base/Config.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/db/DbConnection.h"
#include "sales/ReceiptPrinting.h"

#include <QApplication>

namespace {

// A session company id of 0 counts as none and falls back to the COMPANY parameter: session 0 and
// parameter "2" give 2. Parameter text that is no number gives 0.
int slipCompany(DbConnection& db)
{
    const int session = CurrentSession().company().id;
    return session ? session : GetSystemParameter(db, QStringLiteral("COMPANY"), QString()).toInt();
}

} // namespace

void PrintClosingSlip(QWidget* owner, DbConnection& db, const QDate& day, ReportPrintSettings report)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pops the wait cursor on each way out, early returns and exceptions included.
    const struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const finance::ClosingSlipData data = finance::LoadClosingSlip(db, day);
    if (data.isEmpty())
        return;
    const int company = slipCompany(db);
    finance::ClosingSlipHeader header;
    header.day = day;
    header.company = finance::LoadSlipCompany(db, company);
    header.login = CurrentSession().user().login;
    header.printedAt = DateTimeServer(db, QString());
    if (!Config().PRINTPORT.trimmed().isEmpty()) {
        const Outcome printed = PrintReceiptLines(finance::ClosingSlipLines(data, header));
        // A failed receipt is reported; it is not printed as a page instead.
        if (!printed.ok())
            ShowOutcome(owner, printed);
        return;
    }
    const QVariant picture = db.queryValue(QStringLiteral("SELECT COP_PICTURE FROM COMPANY WHERE COP_ID = :ID"),
                                           {{QStringLiteral("ID"), company}});
    const finance::ClosingSlipReport slip(data, header, picture.toByteArray());
    if (!report.parent)
        report.parent = owner;
    PrintReport(slip.report(), report);
}

void PrintClosingSlip(TFrmClosingCash& form, const QDate& day)
{
    PrintClosingSlip(&form, CurrentSession().connection(), day);
}
