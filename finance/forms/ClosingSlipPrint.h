#pragma once
// Prints the closing slip of a cash day: on the receipt printer of PRINTPORT (the
// maker's paper cut after it, none when the printer could not be activated), or as
// the page report without a port. Nothing is printed for a day with no closed money,
// exchange or movement. UI thread.

#include "platform/report/widgets/ReportOutput.h"

#include <QDate>

class DbConnection;
class QWidget;
class TFrmClosingCash;

// `report` says where the page report goes; its parent is `owner`.
void PrintClosingSlip(QWidget* owner, DbConnection& db, const QDate& day, ReportPrintSettings report = {});
// The cash-day window's slip printer: the report in the preview.
void PrintClosingSlip(TFrmClosingCash& form, const QDate& day);
