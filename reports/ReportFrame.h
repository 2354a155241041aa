#pragma once
// The page every fixed report shares: the company logo (COP_PICTURE of the pipeline
// "company", stretched into its frame), the title, "Período: <start> à <end>", the
// date of printing, "Página N de M" and a rule under them; A4 in the report's
// orientation. Amounts print with ",0.00". Declared once per print by
// PrintFixedReport, before the report's own bands; a report that prints its header
// otherwise reaches the frame's elements by name (ppTitle, ppPeriod, ppPrintDate,
// ppPageNumber). QtCore only.

#include "platform/base/Money.h"
#include "platform/report/PageSetup.h"
#include "platform/report/ReportFont.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>

class Report;
class ReportBand;
class ReportElement;

inline const QString kCompanyPipeline = QStringLiteral("company");
inline const QString kReportMoney = QStringLiteral(",0.00");

void DeclareReportFrame(Report& report, const QString& title, const QDate& start, const QDate& end,
                        PageOrientation orientation = PageOrientation::Portrait);
// The same with another text in place of the period (a single date).
void DeclareReportFrame(Report& report, const QString& title, const QString& periodLabel,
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

// One column of a list: its heading, the field its cells print (null: a text the
// report gives each cell), where it lies (millimetres), and whether it is an amount
// (right-aligned, ",0.00") or a text that wraps and makes its line grow.
struct ReportColumn {
    const char* heading;
    const char* field;
    double x;
    double width;
    bool amount = false;
    bool grows = false;
};
// The columns' headings in bold on `header` at `headingY`, their cells on `detail`;
// the cells' elements in column order, so a report sets the rule of a cell without
// a field.
QList<ReportElement*> AddColumns(ReportBand& header, double headingY, ReportBand& detail, std::initializer_list<ReportColumn> columns);
// The header line of a product class: "Sessão" SESSAO, "Grupo" GRUPO, "SubGrupo"
// SUBGRUPO.
void AddProductClassHeader(ReportBand& band);

// A label in bold / a right-aligned amount field or total, for the report bands.
ReportElement& AddCaption(ReportBand& band, const QRectF& rect, const QString& text);
ReportElement& AddAmountField(ReportBand& band, const QRectF& rect, const QString& field);
ReportElement& AddAmountTotal(ReportBand& band, const QRectF& rect, const QString& total);
