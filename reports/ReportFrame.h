#pragma once
// The page every fixed report shares: the company logo (COP_PICTURE of the pipeline
// "company", stretched into its frame), the title, "Período: <start> à <end>", the
// date of printing, "Página N de M" and a rule under them; A4 in the report's
// orientation. Amounts print with ",0.00". Declared once per print by
// PrintFixedReport, before the report's own bands. QtCore only.

#include "platform/base/Money.h"
#include "platform/report/PageSetup.h"
#include "platform/report/ReportFont.h"

#include <QDate>
#include <QString>
#include <QVariant>

class Report;
class ReportBand;
class ReportElement;

inline const QString kCompanyPipeline = QStringLiteral("company");
inline const QString kReportMoney = QStringLiteral(",0.00");

void DeclareReportFrame(Report& report, const QString& title, const QDate& start, const QDate& end,
                        PageOrientation orientation = PageOrientation::Portrait);

// "Período: 01/03/2024 à 31/03/2024".
QString PeriodText(const QDate& start, const QDate& end);

// A total or field value as the exact amount it holds (Money, an integer count, a
// double total); zero for null.
Money ReportAmount(const QVariant& value);
// An amount as the layouts print it (",0.00").
QString ReportMoneyText(Money value);

// The fonts of the layouts.
ReportFont ReportTextFont();
ReportFont ReportBoldFont();

// A label in bold / a right-aligned amount field or total, for the report bands.
ReportElement& AddCaption(ReportBand& band, const QRectF& rect, const QString& text);
ReportElement& AddAmountField(ReportBand& band, const QRectF& rect, const QString& field);
ReportElement& AddAmountTotal(ReportBand& band, const QRectF& rect, const QString& total);
