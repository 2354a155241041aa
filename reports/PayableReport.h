#pragma once
// "Contas à Pagar": the open payables (ACCOUNTPAYABLE) of every company to fall due,
// overdue or paid, in a period of their issue, due or payment date, grouped by cost
// centre on landscape A4, with the total of each cost centre, of each page and of
// the report. Filters: supplier, cost centre, the date the period applies to
// (option) and the kinds of title ticked. A payable with no active cost centre is
// listed under kNoCostCenter, after the others, never left out. "Today" is the
// server's date. The company only picks the header. QtCore only; UI thread only.

#include "reports/FixedReport.h"

#include <QStringList>

// The entries of the check list of kinds, in their order.
inline const QString kPayableToFall = QStringLiteral("À Vencer");
inline const QString kPayableOverdue = QStringLiteral("Vencido(s)");
inline const QString kPayablePaid = QStringLiteral("Pago(s)");
// The entries of the date group, in their order (the option's values).
inline const QString kPayableByEmission = QStringLiteral("Emissão");
inline const QString kPayableByDueDate = QStringLiteral("Vencimento");
inline const QString kPayableByPayment = QStringLiteral("Pagos");
// The field of the refusal when no kind is ticked.
inline const QString kPayableKindsField = QStringLiteral("PAYABLE_KINDS");
// The heading of the payables without an active cost centre.
inline const QString kNoCostCenter = QStringLiteral("SEM CENTRO DE CUSTO ATIVO");

// The kinds ticked in the check list. "Pago(s)" excludes the other two: ticking
// "À Vencer" or "Vencido(s)" clears it, ticking it clears them both.
struct PayableKinds {
    bool toFall = false;
    bool overdue = false;
    bool paid = false;

    static PayableKinds Of(const QStringList& ticked);
    QStringList ticked() const;
    // The kinds after the user ticked or cleared `entry`.
    PayableKinds after(const QString& entry, bool checked) const;
    bool any() const { return toFall || overdue || paid; }
};

class PayableReport final : public FixedReport
{
public:
    explicit PayableReport(DbConnection& connection, QObject* parent = nullptr);

    // filters.option: the date the period applies to.
    enum DateKind { EmissionDate = 0, DueDate = 1, PaymentDate = 2 };

    QString Name() const override { return QStringLiteral("ppRptTemp"); }
    // "Contas à Pagar [ Pagos ]" or "Contas à Pagar [ Vencer / Vencidos ]", by the
    // kinds of the print being laid out.
    QString Title() const override;
    PageOrientation Orientation() const override { return PageOrientation::Landscape; }
    // The company and the period, then a kind ticked.
    Outcome Check(const ReportFilterValues& filters) const override;
    // Throws TivraError when the server's date cannot be read.
    std::optional<ReportStatement> Statement(const ReportFilterValues& filters) const override;
    void BeforeOpen(const ReportFilterValues& filters) override;
    void DeclareLayout(Report& report, const ReportFilterValues& filters) override;

private:
    bool m_paid = false;
};
