#pragma once
// The sale screen's tests: a copy of the counter's test shop with a weighed product
// and its NCM rate, the counter program run by RunCounter, and the cashier's steps
// (a code typed on the idle screen, items keyed, F8 with the value received and the
// payment method chosen) with what the tests read back of the last sale.

#include "pos/forms/CounterProgram.h"
#include "pos/forms/OrderImportCommand.h"
#include "pos/forms/TFrmEmissorFiscal.h"
#include "pos/forms/TFrmSearchProductEcf.h"
#include "pos/forms/TFrmSplachCash.h"
#include "pos/forms/tests/IdleScreenSteps.h"
#include "pos/testsupport/PosFixture.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/testsupport/IniDatabaseSection.h"
#include "core/base/testsupport/TestQueries.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/logon/LogonThrottle.h"
#include "core/sql/SqlConnections.h"
#include "core/system/OperatorProof.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"
#include "platform/devices/tef/testsupport/FakeTefGateway.h"
#include "platform/ui/PanelStatusBar.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>


using namespace postest;

namespace {

// A decimal as the database gave it, "12.50".
QString Decimal(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>().toPlain(2);
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
}

// A weighed product whose labels the terminal reads, its NCM rate, and the terminal
// locking the price so that a scanned item goes straight to the sale.
const char* const kCatalogue[] = {
    "UPDATE POSXSETTIGNS SET PST_PREFIXBAL = '2CCCC0TTTTTTX', PST_LOCKVALUEUNIT = 'S' WHERE PST_ID = 1",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (3, 1, 1, 1, 'PICANHA BOVINA KG', 'PICANHA', '123', '02013000', 49.90, 'KG', 'S', 'A', 'S')",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_STATUS) VALUES (1, 'ARROZ', '10063021', 13.45, 'A')",
};

class SaleScreenTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        path = CopyPosShop(QStringLiteral("sale-screen"));
        db.open(ScratchDbParams(path));
        QFile::remove(ProgramFile(QStringLiteral("Zafiranta.ini")));
        QFile::remove(ProgramFile(QStringLiteral("Pelvan.ini")));
        WriteIniDatabaseSection(ProgramFile(QStringLiteral("Zafiranta.ini")), path, QString());
        CounterCommands() = CounterServices();
        Throttle().reset();
        PrinterCapture::clear();
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        for (const char* sql : kCatalogue)
            exec(QString::fromUtf8(sql));
        f = std::make_unique<FormDriver>(new QWidget);
    }
    void TearDown() override
    {
        f.reset();
        CounterCommands() = CounterServices();
        qunsetenv(kOperatorProofVariable);
        SqlConection().close();
        db.close();
        QFile::remove(ProgramFile(QStringLiteral("Pelvan.ini")));
    }

    void exec(const QString& sql, const QVariantMap& params = {}) { ExecOrFail(db, sql, params); }
    QVariant value(const QString& sql, const QVariantMap& params = {}) { return db.queryValue(sql, params); }

    // The idle screen's next showing: a code typed and Enter, which hands the sale
    // screen the code; `steps` then work the sale screen. When the sale ends the idle
    // screen comes back and is left with Esc.
    void sell(const QString& firstCode, std::function<void(TFrmEmissorFiscal*)> steps)
    {
        onIdle([this, firstCode, steps](TFrmSplachCash*) {
            onSaleScreen(steps);
            f->type(QStringLiteral("edtValue"), firstCode);
            f->key(QStringLiteral("edtValue"), Qt::Key_Return);
        });
    }
    void onIdle(std::function<void(TFrmSplachCash*)> step) { OnIdleScreen(*f, std::move(step)); }
    // Ctrl+I on the next idle screen with "Importa Venda" worked by `steps`; the idle
    // screen that follows the import is left. Runs the counter.
    void importOrders(std::function<void()> steps)
    {
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        ProvideOrderImport();
        f->boxes().clear();
        PrinterCapture::clear();
        onIdle([this, steps](TFrmSplachCash*) {
            f->modals().then([this, steps](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), QStringLiteral("Importa Venda"));
                f->within(w, steps);
                // Queued once the dialog's own windows have come and gone.
                onIdle([this](TFrmSplachCash*) { f->key(QStringLiteral("edtValue"), Qt::Key_Escape); });
            });
            f->key(QStringLiteral("edtValue"), Qt::Key_I, Qt::ControlModifier);
        });
        run();
    }
    void leave() { LeaveIdleScreen(*f); }
    // Runs `steps` on the sale screen once it shows with no dialog over it.
    // `ready`, when given, must hold as well.
    void onSaleScreen(std::function<void(TFrmEmissorFiscal*)> steps, std::function<bool(TFrmEmissorFiscal*)> ready = {})
    {
        QTimer::singleShot(5, [this, steps, ready] {
            if (!FrmEmissorFiscal || !FrmEmissorFiscal->isVisible() || QApplication::activeModalWidget() ||
                (ready && !ready(FrmEmissorFiscal)))
                return onSaleScreen(steps, ready);
            TFrmEmissorFiscal* screen = FrmEmissorFiscal;
            f->within(screen, [&] { steps(screen); });
        });
    }
    // In a sale-screen step: the code typed into the code field and Enter.
    void code(const QString& typed)
    {
        f->type(QStringLiteral("dbeCodigoProduto"), typed);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_Return);
    }
    // In a sale-screen step: F6, the item of that number chosen in the cancellation dialog.
    void cancelItem(int number)
    {
        f->modals().then([this, number](QWidget* w) {
            f->within(w, [&] {
                f->type(QStringLiteral("edtCodigo"), QString::number(number));
                f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
                f->key(QStringLiteral("dbgCancelItem"), Qt::Key_Return);
            });
        });
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F6);
    }
    // The next password dialog is answered with `password`.
    void answerPassword(const char* password)
    {
        f->modals().then([this, password](QWidget* w) {
            f->within(w, [&] {
                f->type(QStringLiteral("edtSenha"), QString::fromLatin1(password));
                f->key(QStringLiteral("edtSenha"), Qt::Key_Return);
            });
        });
    }
    // The next payment dialog takes the method of that code.
    void chooseMethod(int method)
    {
        f->modals().then([this, method](QWidget* w) {
            changeShown = FrmEmissorFiscal->dbeTroco->text();
            f->within(w, [&] {
                f->type(QStringLiteral("edtCodPayment"), QString::number(method));
                f->key(QStringLiteral("edtCodPayment"), Qt::Key_Return);
            });
        });
    }
    // F8 and the value received typed with Enter; the payment dialog that follows
    // takes the method of that code.
    void pay(const QString& received, int method)
    {
        chooseMethod(method);
        f->key(QStringLiteral("dbeCodigoProduto"), Qt::Key_F8);
        f->type(QStringLiteral("dbeVlrRecebido"), received);
        f->key(QStringLiteral("dbeVlrRecebido"), Qt::Key_Return);
    }
    static QStringList ticket(TFrmEmissorFiscal* screen)
    {
        return screen->memTicket->toPlainText().split(QLatin1Char('\n'));
    }
    void run()
    {
        // A step that never came ends the program instead of the test's time.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the counter was still running; window "
                          << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->windowTitle().toStdString() : "-")
                          << ", sale screen " << (FrmEmissorFiscal ? (FrmEmissorFiscal->isVisible() ? "shown" : "hidden") : "none");
            TerminateCounter();
            if (QWidget* w = QApplication::activeModalWidget())
                ModalDriver::dismiss(w);
        });
        watchdog.start(30000);
        RunCounter({QString::number(kOperator), path});
        EXPECT_EQ(f->modals().pendingSteps(), 0) << "not every window the test expected was shown";
    }
    // The last sale's items "id:product:quantity:total:cancel", its status and totals.
    QStringList lastSaleItems()
    {
        const int posId = value(QStringLiteral("SELECT MAX(POS_ID) FROM POINTSALE")).toInt();
        const DbResult rows = db.query(QStringLiteral("SELECT IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUETOT, IPS_CANCEL "
                                                      "FROM ITEMPOINTSALE WHERE POS_ID = :P ORDER BY IPS_ID, IPS_VALUETOT DESC"),
                                       {{"P", posId}});
        QStringList seen;
        for (int r = 0; r < rows.rowCount(); ++r)
            seen << rows.value(r, "IPS_ID").toString() + ":" + rows.value(r, "PRD_ID").toString() + ":" +
                        QString::number(rows.value(r, "IPS_QUANTIDY").toDouble()) + ":" +
                        Decimal(rows.value(r, "IPS_VALUETOT")) + ":" + rows.value(r, "IPS_CANCEL").toString();
        return seen;
    }
    QString lastSale(const char* columns)
    {
        const DbResult row = db.query(QStringLiteral("SELECT ") + QLatin1String(columns) +
                                      QStringLiteral(" FROM POINTSALE WHERE POS_ID = (SELECT MAX(POS_ID) FROM POINTSALE)"));
        QStringList out;
        for (int c = 0; c < row.columnCount(); ++c)
            out << Decimal(row.value(0, c));
        return out.join(' ');
    }
    QStringList lastSalePayments()
    {
        const DbResult rows = db.query(QStringLiteral(
            "SELECT PAY_ID, PSP_VALUEBUY FROM POINTSALEXPAYMENT WHERE POS_ID = (SELECT MAX(POS_ID) FROM POINTSALE) "
            "ORDER BY PSP_ID"));
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, "PAY_ID").toString() + ":" + Decimal(rows.value(r, "PSP_VALUEBUY"));
        return out;
    }

    QString path;
    QString changeShown; // the change the sale screen showed while the payment dialog was open
    DbConnection db;
    std::unique_ptr<FormDriver> f;
};

} // namespace
