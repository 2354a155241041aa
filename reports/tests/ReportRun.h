#pragma once
// What the report tests print through: the print pattern run without a window, the
// report written to a PDF file and read back with pdftotext, the hourglass calls
// recorded. The connection module's company rows are stood in for by a dataset of
// the test's own over the same statement's columns that the header reads.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/TestEnv.h"
#include "reports/FixedReport.h"
#include "reports/tests/ReportShop.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace reportstest {

// The company rows the header reads, as the connection module keeps them.
class CompanyRows final
{
public:
    explicit CompanyRows(DbConnection& db)
    {
        query.SetConnection(&db);
        query.SetSQL(QStringLiteral("SELECT COP_ID, COP_NAME, COP_PICTURE FROM COMPANY WHERE COP_STATUS = 'A'"));
        provider.SetDataSet(&query);
        provider.SetFetchMetadata(false);
        rows.SetProvider(&provider);
    }
    SqlQuery query;
    SqlProvider provider;
    ClientDataSet rows;
};

// One print: the outcome, the PDF's text (empty when nothing was shown), the
// hourglass as the routine left it, the notices shown before the statement and the
// spreadsheets handed to the opener (which opens each).
struct Printed {
    Outcome outcome;
    QString pdf;
    PdfText text;
    QStringList busy; // "on", "off" in the order called
    QList<Outcome> notices;
    QStringList opened;
    bool shown() const { return !pdf.isEmpty(); }
};

inline Printed PrintToPdf(FixedReport& report, const ReportFilterValues& filters, ClientDataSet* companies)
{
    Printed p;
    const QString file = TestEnv::newDir(QStringLiteral("report-pdf")) + QStringLiteral("/report.pdf");
    ReportPrintView view;
    view.busy = [&p](bool on) { p.busy << (on ? QStringLiteral("on") : QStringLiteral("off")); };
    view.show = [&p, &file](const Report& r) {
        ReportPrintSettings pdf;
        pdf.device = ReportDevice::Pdf;
        pdf.fileName = file;
        PrintReport(r, pdf);
        p.pdf = file;
    };
    view.notice = [&p](const Outcome& o) { p.notices << o; };
    view.open = [&p](const QString& path) {
        p.opened << path;
        return true;
    };
    p.outcome = PrintFixedReport(report, filters, companies, view);
    if (p.shown()) {
        p.text = ReadPdfText(p.pdf);
        EXPECT_TRUE(p.text.error.isEmpty()) << p.text.error.toStdString();
    }
    return p;
}

inline ReportFilterValues Period(const QDate& start, const QDate& end, int company = 1)
{
    ReportFilterValues f;
    f.company = QString::number(company);
    f.start = start;
    f.end = end;
    return f;
}

// The test month of the reports.
inline const QDate kMarchStart(2024, 3, 1);
inline const QDate kMarchEnd(2024, 3, 31);
inline QDate March(int day)
{
    return QDate(2024, 3, day);
}

// A report of type R over the test's shop (a ReportShop or one seeded further), with
// the company rows beside it.
template <class R, class Shop = ReportShop>
class ReportTest : public Shop
{
protected:
    void SetUp() override
    {
        Shop::SetUp();
        companies = std::make_unique<CompanyRows>(this->db);
        companies->rows.Open();
        report = std::make_unique<R>(this->db);
    }
    void TearDown() override
    {
        report.reset();
        companies.reset();
        Shop::TearDown();
    }
    Printed printWith(const ReportFilterValues& f) { return PrintToPdf(*report, f, &companies->rows); }

    std::unique_ptr<CompanyRows> companies;
    std::unique_ptr<R> report;
};

// The lines of the PDF that contain `part`.
inline QStringList LinesWith(const Printed& p, const QString& part)
{
    return p.text.allLines().filter(part);
}

} // namespace reportstest
