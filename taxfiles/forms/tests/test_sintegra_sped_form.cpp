// The tax-file screen on a shop with a month of purchases, as the fiscal clerk uses
// it: the Sintegra page's refusals in order with the focus on the control at fault,
// the switch sets with the switches the run checks itself on screen, the written
// file read back by the manual's record tables, the e-mail through a loopback mail
// server (the file kept when the dialog is cancelled or the mail fails, removed once
// sent, the screen's company as sender), and the SPED page with its refusals, its
// disabled options and the written file read by the Guia's register tables.
#include "taxfiles/forms/TFrmSintegraxSped.h"

#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/taxfiles/tests/EfdReader.h"
#include "platform/taxfiles/tests/SintegraReader.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/ModalDriver.h"
#include "taxfiles/SintegraRunner.h"
#include "taxfiles/tests/SpedFiscalFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

class SintegraSpedForm : public SpedFiscalFixture
{
protected:
    void SetUp() override
    {
        SpedFiscalFixture::SetUp();
        prepareCustomers(); // the connection module stands on the shop's company 1
        // Files left by an earlier run would break SintegraFile, which needs exactly one, and the
        // checks that a refused SPED run leaves no file.
        QDir(ProgramFile("Sintegra")).removeRecursively();
        QDir(ProgramFile("SpedFiscal")).removeRecursively();
    }
    void TearDown() override
    {
        QDir(ProgramFile("Sintegra")).removeRecursively();
        QDir(ProgramFile("SpedFiscal")).removeRecursively();
        SpedFiscalFixture::TearDown();
    }

    // "Processar" pressed: the boxes it showed.
    static QStringList Process(FormDriver& f)
    {
        // Cleared first, so the texts returned belong to this press alone. The tests use the same
        // button for the Sintegra page and the SPED page, whichever is current.
        f.boxes().clear();
        EXPECT_TRUE(f.press("BitBtn1"));
        return f.boxes().texts();
    }

    // The list is compared whole: a second box, or none, fails just as a wrong text does.
    static void ExpectRefused(FormDriver& f, const char* message, const char* focus)
    {
        EXPECT_EQ(Process(f), QStringList{QString::fromUtf8(message)});
        EXPECT_EQ(f.focused(), focus) << message;
    }

    static QListWidget* Switches(FormDriver& f) { return f.control<QListWidget>("clbRecord"); }

    // Goes through every index and also unticks, so no switch from an earlier case, or one the run
    // ticked itself, carries over into the next.
    static void SetSwitches(FormDriver& f, const QList<int>& on)
    {
        for (int i = 0; i < SintegraSwitches::Count; ++i)
            Switches(f)->item(i)->setCheckState(on.contains(i) ? Qt::Checked : Qt::Unchecked);
    }

    // The result is in ascending index order and lists compare by position, so the expected lists
    // must be written in that order too.
    static QList<int> CheckedSwitches(FormDriver& f)
    {
        QList<int> out;
        for (int i = 0; i < SintegraSwitches::Count; ++i)
            if (Switches(f)->item(i)->checkState() == Qt::Checked)
                out << i;
        return out;
    }

    // The Sintegra page filled for November with every switch as given.
    static void FillSintegra(FormDriver& f, const QList<int>& on)
    {
        f.type("edtEmpId", "9");
        f.key("edtEmpId", Qt::Key_Return);
        f.type("dtInicial", "01112026");
        f.type("dtFinal", "30112026");
        f.type("edtResponsavel", "jose da silva");
        SetSwitches(f, on);
        // The inventory period is asked for only with the 74 switch on, and a run with that switch
        // and blank dates is refused. The switches are set before this, so that its panel is
        // already showing.
        if (on.contains(SintegraSwitches::R74)) {
            f.type("dtInvStart", "01112026");
            f.type("dtInvEnd", "30112026");
        }
    }

    // Gives a path only when the folder holds exactly one text file. None and several both give an
    // empty string, so a run that left the previous file beside its own would fail the caller's
    // check.
    static QString SintegraFile()
    {
        const QStringList files = QDir(ProgramFile("Sintegra")).entryList({"*.txt"}, QDir::Files);
        return files.size() == 1 ? ProgramFile("Sintegra/" + files[0]) : QString();
    }

    // Neighbouring lines of one type fold into one: 10 11 50 50 54 75 75 90 gives "10 11 50 54 75
    // 90". A type that came back after another would show twice, so the text checks the order as
    // well.
    static QString Types(const QByteArray& content)
    {
        QStringList types;
        for (const sintegra_reader::Line& l : sintegra_reader::ReadFile(content))
            if (types.isEmpty() || types.last() != l.type)
                types << l.type;
        return types.join(' ');
    }

    // Opened without text translation, so the bytes keep their "\r\n". A file that cannot be
    // opened reads as empty.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

using S = SintegraSwitches;

} // namespace

TEST_F(SintegraSpedForm, TheSintegraPageRefusesInOrderAndShowsTheSwitchesTheRunChecks)
{
    // Set before the form is built, since the window must open with this company already in its
    // field.
    setParameter("COMPANY", "9");
    // This value and the stock row below are put in before any run; the last case further down
    // expects both 53 and 74 lines.
    exec("UPDATE DRIVEBUY SET DVB_VALUEBCICMSST = 60 WHERE DVB_ID = 1");
    exec("INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) VALUES ('2026-10-01', 1, 1, 'A', 10, 9)");
    FormDriver f(new TFrmSintegraxSped);
    auto* form = f.as<TFrmSintegraxSped>();
    EXPECT_EQ(form->windowTitle(), "Sintegra");
    EXPECT_EQ(form->pgSintegraxSped->currentWidget(), form->tbSintegra);
    EXPECT_EQ(form->dtInicial->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(form->dtFinal->date().day(), QDate::currentDate().daysInMonth());
    EXPECT_EQ(f.text("edtEmpId"), "9");
    EXPECT_EQ(f.text("edtDescEmp"), "Papelaria São João");
    EXPECT_EQ(form->cbConvenio->currentIndex(), 2);
    EXPECT_EQ(f.focused(), "edtResponsavel");
    EXPECT_FALSE(form->btnImport->isVisible());
    EXPECT_TRUE(form->pn74->isVisible());

    // "Todos" sets every switch; the inventory period shows with "Gerar 74" only.
    f.tick("cbRecord", false);
    EXPECT_EQ(CheckedSwitches(f), QList<int>());
    EXPECT_FALSE(form->pn74->isVisible());
    Switches(f)->item(S::R74)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form->pn74->isVisible());

    // The checks in the screen's order, each on its own control; nothing is written.
    struct Refusal {
        const char* company;
        const char* start;
        const char* responsible;
        const char* message;
        const char* focus;
    };
    // Company, period and responsible are all valid here, so the blank inventory date is the only
    // fault. It has to run before the inventory period is typed below.
    for (const Refusal& r : {Refusal{"9", "01112026", "JOSE", "Data do Inventário deve ser preenchido!", "dtInvStart"}}) {
        f.type("edtEmpId", r.company);
        f.type("dtInicial", r.start);
        f.type("dtFinal", "30112026");
        f.type("edtResponsavel", r.responsible);
        ExpectRefused(f, r.message, r.focus);
    }
    f.type("dtInvStart", "01112026");
    f.type("dtInvEnd", "30112026");
    // With the inventory dates now filled, each row has a single fault, so the message and the
    // focus can only come from the check meant. All fields are typed again per row, which undoes
    // the fault of the row before.
    for (const Refusal& r : {Refusal{"77", "01112026", "JOSE", "Empresa não cadastrada!", "edtEmpId"},
                             Refusal{"9", "", "JOSE", "O Periodo deve ser preenchido!", "dtInicial"},
                             Refusal{"9", "01112026", "", "O Responsável deve ser preenchido!", "edtResponsavel"}}) {
        f.type("edtEmpId", r.company);
        f.type("dtInicial", r.start);
        f.type("edtResponsavel", r.responsible);
        ExpectRefused(f, r.message, r.focus);
        EXPECT_EQ(SintegraFile(), QString());
    }

    struct Case {
        QList<int> on;
        bool purchases;
        QList<int> shown; // the switches after the run
        const char* types;
    };
    // The first two cases tick one switch and find its companion ticked after the run: 54 brings
    // 50, 60R brings 60MA. The third leaves purchases off, so five switches still give only 10, 11
    // and 90. The last already has 50 ticked, and nothing is added.
    const QList<Case> cases{
        {{S::R54}, true, {S::R50, S::R54}, "10 11 50 54 75 90"},
        {{S::R60R}, true, {S::R60MA, S::R60R}, "10 11 90"},
        {{S::R51, S::R53, S::R70, S::R74}, false, {S::R50, S::R51, S::R53, S::R70, S::R74}, "10 11 90"},
        {{S::R50, S::R51, S::R53, S::R74}, true, {S::R50, S::R51, S::R53, S::R74}, "10 11 50 51 53 74 75 90"},
    };
    for (const Case& c : cases) {
        FillSintegra(f, c.on);
        f.tick("cbEntrada", c.purchases);
        EXPECT_EQ(Process(f), QStringList()) << c.types;
        EXPECT_EQ(CheckedSwitches(f), c.shown) << c.types;
        const QString file = SintegraFile(); // one file: a run replaces the one before
        ASSERT_FALSE(file.isEmpty()) << c.types;
        EXPECT_EQ(Types(Read(file)), QString::fromLatin1(c.types));
        // The text box separates lines with "\n", so the file's "\r\n" is folded before the two
        // are compared.
        EXPECT_EQ(form->reSintegra->toPlainText().toLatin1(), Read(file).replace("\r\n", "\n"));
    }
}

TEST_F(SintegraSpedForm, TheMailGoesFromTheScreensCompanyAndOnlyASentMailRemovesTheFile)
{
    const QString out = TestEnv::newDir("sintegra-mail");
    // The server refuses this one recipient, which gives the failing case below. It must be
    // running before the company row is written, because its port goes into that row.
    auto server = StartTrustedMailServer(out, {"--reject", "recusado@exemplo.com.br"});
    ASSERT_TRUE(server && server->started());
    exec("UPDATE COMPANY SET COP_FANTASY = 'Papelaria Centro', COP_EMAIL = 'loja@exemplo.com.br', "
         "COP_USEREMAIL = 'loja@exemplo.com.br', COP_PASSWORDEMAIL = :PASSWORD, COP_HOSTEMAIL = '127.0.0.1', "
         "COP_PORTEMAIL = :PORT WHERE COP_ID = 9",
         {{"PASSWORD", ProtectSecret("Mail-S3nha")}, {"PORT", server->port()}});

    const auto standsOn = [this] { return conexao->cdsCompany->FieldByName("COP_ID")->asInteger(); };
    conexao->LoadCompanyMail(1); // the log-on's company, as at the program's start
    // Company 1 differs from the screen's company 9 on purpose: the check after each mail could
    // not otherwise tell a connection put back from one left on the screen's company.
    const int connectionCompany = standsOn();
    ASSERT_EQ(connectionCompany, 1);
    FormDriver f(new TFrmSintegraxSped);
    auto* form = f.as<TFrmSintegraxSped>();
    // Nothing to mail before a file is shown.
    int dialogs = 0;
    // Takes the place of showing the dialog and only counts, so the press below proves that the
    // dialog is not reached. Despite its name, btnAdjust is the button that mails.
    form->showMail = [&dialogs](TFrmSendEmail&) { ++dialogs; };
    ASSERT_TRUE(f.press("btnAdjust"));
    EXPECT_EQ(dialogs, 0);

    FillSintegra(f, {S::R50});
    ASSERT_TRUE(f.press("BitBtn1"));
    const QString file = SintegraFile();
    ASSERT_FALSE(file.isEmpty());

    struct Case {
        const char* to;  // empty: the dialog is left with "Sair"
        bool sent;
    };
    // The order matters: all three cases share the one file, and only the last removes it. Were
    // the sent case first, the other two would have nothing to attach.
    for (const Case& c : {Case{"", false}, Case{"recusado@exemplo.com.br", false}, Case{"contador@exemplo.com.br", true}}) {
        QString subject;
        QStringList offered;
        // Plays the user while the form waits for the dialog: it notes what is offered, sends if
        // there is a recipient, and leaves with "Sair" in every case.
        form->showMail = [&](TFrmSendEmail& dialog) {
            dialog.show();
            EXPECT_EQ(dialog.TypeEmail, 6);
            subject = dialog.edtSubject->text();
            for (int i = 0; i < dialog.cbAnexo->count(); ++i)
                offered << dialog.cbAnexo->item(i)->text();
            // An empty string starts with its terminating zero, so this is false for the cancelled
            // case and the send button is not pressed.
            if (*c.to) {
                dialog.reSendTo->setPlainText(QString::fromLatin1(c.to));
                dialog.btnSendEmail->click();
            }
            dialog.btnSair->click();
        };
        f.boxes().clear();
        ASSERT_TRUE(f.press("btnAdjust"));
        // The name is company 9's COP_FANTASY, set above, and the dates are those typed on the
        // page, not today's.
        EXPECT_EQ(subject, "Papelaria Centro- Sintegra Período 01/11/2026 à 30/11/2026");
        EXPECT_EQ(offered, QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(QFile::exists(file), !c.sent) << c.to;
        EXPECT_EQ(standsOn(), connectionCompany) << "the connection module is back on its company";
        // The text on screen goes together with the file: emptied after a sent mail, kept after a
        // cancelled or failed one.
        EXPECT_EQ(form->reSintegra->toPlainText().isEmpty(), c.sent) << c.to;
        if (c.sent) {
            EXPECT_EQ(f.boxes().texts(), QStringList{"e-mail enviado com sucesso!"});
        } else if (*c.to) {
            ASSERT_EQ(f.boxes().texts().size(), 1);
            EXPECT_TRUE(f.boxes().texts()[0].startsWith("Erro ao executar SENDMAIL[")) << f.boxes().texts()[0].toStdString();
        }
    }

    QStringList mails = QDir(out).entryList({"*.json"}, QDir::Files);
    // Three dialogs, one mail: neither the cancelled nor the refused attempt may leave a message
    // with the server.
    ASSERT_EQ(mails.size(), 1);
    QFile m(out + "/" + mails[0]);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    const QJsonObject mail = QJsonDocument::fromJson(m.readAll()).object();
    EXPECT_EQ(mail["mail_from"].toString(), "loja@exemplo.com.br");
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), QFileInfo(file).fileName());
}

TEST_F(SintegraSpedForm, TheSpedPageWritesTheMonthsPurchasesAndSaysWhyItWritesNothing)
{
    FormDriver f(new TFrmSintegraxSped);
    auto* form = f.as<TFrmSintegraxSped>();
    form->pgSintegraxSped->setCurrentWidget(form->tbSpedPisCofins);
    EXPECT_TRUE(form->btnImport->isVisible());
    // Queued before the press, because the press does not return until the modal window is closed.
    // No pending step afterwards proves that the window really opened.
    f.modals().then([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Importa Arquivo Txt");
        ModalDriver::dismiss(modal);
    });
    ASSERT_TRUE(f.press("btnImport"));
    EXPECT_EQ(f.modals().pendingSteps(), 0);
    EXPECT_EQ(form->dtStart->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    for (const char* unused : {"rgFinalidade", "cbApSaida", "cbApuracao", "cbGeraST", "cbGeraC170", "cbGeraE220", "cbGera5929",
                               "gbInventario", "edtCodIcms", "dtVencIcms"})
        EXPECT_FALSE(f.isEnabled(unused)) << unused;
    for (const char* used : {"edtEmpSped", "dtStart", "dtEnd", "cbPerfil", "rgCodProduto", "cbApEntrada"})
        EXPECT_TRUE(f.isEnabled(used)) << used;

    // The name carries the day of the run, not the period: a run on 5 November 2026 gives
    // SpedFiscal05112026.txt.
    const QString path = ProgramFile("SpedFiscal/SpedFiscal" + QDate::currentDate().toString("ddMMyyyy") + ".txt");
    struct Refusal {
        const char* company;
        const char* start;
        bool purchases;
        const char* message;
        const char* focus;
    };
    // One fault per row. A blank company and an unknown one, 77, have different messages but the
    // same focus; a start on the 2nd with the end on the 30th is not a whole month.
    for (const Refusal& r : {Refusal{"", "01112026", true, "Informe a empresa do SPED Fiscal!", "edtEmpSped"},
                             Refusal{"9", "01112026", false, "O SPED Fiscal é gerado das entradas do período: marque \"Entrada\".",
                                     "cbApEntrada"},
                             Refusal{"9", "02112026", true,
                                     "O período da EFD ICMS/IPI deve ser um mês inteiro, do primeiro ao último dia.", "dtStart"},
                             Refusal{"77", "01112026", true, "Empresa não cadastrada!", "edtEmpSped"}}) {
        f.type("edtEmpSped", r.company);
        f.type("dtStart", r.start);
        f.type("dtEnd", "30112026");
        f.tick("cbApEntrada", r.purchases);
        ExpectRefused(f, r.message, r.focus);
        EXPECT_FALSE(QFile::exists(path));
    }

    // The end date and the "Entrada" tick are not set again: this run relies on the values the
    // last refused row left in place.
    f.type("edtEmpSped", "9");
    f.key("edtEmpSped", Qt::Key_Return);
    EXPECT_EQ(f.text("edtEmpDescSped"), "Papelaria São João");
    f.type("dtStart", "01112026");
    f.choose("rgCodProduto", "EAN");
    // The texts are read from the boxes below. This box is a notice and not a refusal, since the
    // file must still be written.
    Process(f);
    // The supplier whose document is neither a CNPJ nor a CPF is named.
    ASSERT_EQ(f.boxes().texts().size(), 1);
    EXPECT_TRUE(f.boxes().texts()[0].contains("Sem Documento")) << f.boxes().texts()[0].toStdString();
    const QByteArray content = Read(path);
    ASSERT_FALSE(content.isEmpty());
    EXPECT_EQ(form->rEtxt->toPlainText(), QString::fromLatin1(content).replace("\r\n", "\n"));
    const QList<efd_reader::Reg> regs = efd_reader::ReadEfd(content, 19);
    efd_reader::CheckStructure(regs, {"0", "B", "C", "D", "E", "G", "H", "K", "1", "9"});
    QStringList items;
    for (const efd_reader::Reg& r : regs)
        if (r.code == "0200")
            items << r.fields[0];
    // With "EAN" chosen, the first field of each 0200 is the product's 13-digit bar code.
    // Comparing the whole list also proves one register per item, in this order.
    EXPECT_EQ(items, (QStringList{"7891000100103", "7891000200209"}));
}
