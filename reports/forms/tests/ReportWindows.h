#pragma once
// What the report windows' tests share: a shop (ReportShop or one seeded further)
// behind the program's connection, the connection module's company rows open as the
// log-on leaves them, a user logged on, the report windows registered, and the steps
// a clerk takes: open a window, type a code (and Enter), type the period, and save
// the preview that comes up as PDF, noting the company selection and the cursor
// meanwhile.

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "reports/forms/ReportForms.h"
#include "reports/tests/ReportShop.h"

#include <QApplication>

#include <memory>

namespace reportstest {

template <class Shop>
class ReportWindows : public Shop
{
protected:
    static void SetUpTestSuite() { RegisterReportForms(); }

    void SetUp() override
    {
        Shop::SetUp();
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(this->path));
        conexao = std::make_unique<TDmConexao>();
        conexao->cdsCompany->Open(); // as the log-on leaves it
        CurrentSession().logOn(this->path, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA SILVA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
    }
    void TearDown() override
    {
        f.reset();
        conexao.reset();
        CurrentSession().clear();
        SqlConection().close();
        Config() = TConfig();
        Shop::TearDown();
    }
    void companyParameter(const char* value)
    {
        this->exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                  "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', 'COMPANY', :V, 'A', CURRENT_DATE, 'ADM', 1)"),
                   {{QStringLiteral("V"), QString::fromLatin1(value)}});
    }
    void open(const char* formClass) { f = std::make_unique<FormDriver>(QString::fromLatin1(formClass)); }
    void typeCode(const char* edit, const char* code, bool enter = true)
    {
        f->type(QString::fromLatin1(edit), QString::fromLatin1(code));
        if (enter)
            f->key(QString::fromLatin1(edit), Qt::Key_Return);
    }
    void period(const char* start = "01032024", const char* end = "31032024")
    {
        f->type(QStringLiteral("dtEmitionStart"), QString::fromLatin1(start));
        f->type(QStringLiteral("dtEmitionEnd"), QString::fromLatin1(end));
    }
    // The next modal window is the preview: saved as PDF from its own button and
    // closed; what the window and the company rows look like meanwhile is noted.
    void queuePreview(PdfText& out)
    {
        f->modals().then([this, &out](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            const QString pdf = TestEnv::newDir(QStringLiteral("report-preview")) + QStringLiteral("/preview.pdf");
            EXPECT_TRUE(preview->savePdfTo(pdf));
            out = ReadPdfText(pdf);
            filteredWhilePreviewed = conexao->cdsCompany->Filtered();
            cursorWhilePreviewed = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BlankCursor;
            ModalDriver::dismiss(modal);
        });
    }

    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<FormDriver> f;
    bool filteredWhilePreviewed = false;
    Qt::CursorShape cursorWhilePreviewed = Qt::BlankCursor;
};

} // namespace reportstest
