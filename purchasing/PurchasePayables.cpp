/*
 * Turns a payment method's row into instalment terms, and finished instalments into posted payable
 * rows. The caller owns the key counter, which moves on by one for each row.
 */
#include "purchasing/PurchasePayables.h"

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbResult.h"

InstalmentTerms PaymentTerms(const DbResult& payment)
{
    InstalmentTerms terms;
    // An unknown payment method gives the default terms.
    if (payment.isEmpty())
        return terms;
    // The columns are read by position, so their order in kPaymentTermsSql matters. A null or
    // negative count becomes 0.
    terms.count = std::max(0, payment.value(0, 0).toInt());
    terms.daysBetween = payment.value(0, 1).toInt();
    terms.interestPercent = Money::fromInt(payment.value(0, 2).toInt());
    return terms;
}

void AppendPayables(ClientDataSet& rows, const QList<Instalment>& parts, const PayableHeader& h, int& nextKey)
{
    const auto p = [&rows](const char* n) { return rows.FieldByName(QString::fromLatin1(n)); };
    // Looked up once before the loop, because the column is optional; without it the cost centre
    // is left out.
    DataField* costCenter = rows.FindField(QStringLiteral("OCC_ID"));
    for (const Instalment& part : parts) {
        // Three instalments from key 70 take 70, 71 and 72 and leave nextKey at 73.
        const int key = nextKey++;
        rows.Append();
        p("ACP_ID")->setAsInteger(key);
        p("ACP_NUMBERTIT")->setAsString(QString::number(key));
        p("ACP_NUMBERPARC")->setAsInteger(part.number);
        p("COP_ID")->setValue(h.companyId);
        p("SUP_ID")->setValue(h.supplierId);
        p("TPT_ID")->setValue(h.typeOperationId);
        p("PAY_ID")->setValue(h.paymentId);
        if (costCenter)
            costCenter->setValue(h.costCenterId);
        // The link to the document is written only when both its column name and a valid id are
        // given.
        if (!h.documentColumn.isEmpty() && h.documentId.isValid())
            rows.FieldByName(h.documentColumn)->setValue(h.documentId);
        p("USU_ID")->setValue(h.userId);
        p("SYS_DATE")->setAsDate(h.today);
        p("ACP_DATEEMITION")->setAsDate(h.issued);
        p("ACP_DATEVENCTO")->setAsDate(part.dueDate);
        p("ACP_VALUE")->setAsMoney(part.value);
        p("ACP_VALUEACRESC")->setAsMoney(Money());
        p("ACP_VALUEDISCOUNT")->setAsMoney(Money());
        if (h.zeroFines) {
            p("ACP_VALUEJURO")->setAsMoney(Money());
            p("ACP_VALUEMULTA")->setAsMoney(Money());
        }
        // Due today: paid on creation.
        if (part.dueDate == h.today) {
            p("ACP_DATEPAYMENT")->setAsDate(h.today);
            p("ACP_VALUEDOWNLOADED")->setAsMoney(part.value);
        }
        p("ACP_STATUS")->setAsString(QStringLiteral("O"));
        rows.Post();
    }
}
