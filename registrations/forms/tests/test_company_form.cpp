// The company window as a clerk works it: a company edited with its accountant,
// parameters, scale export and two terminals saved in one go and read back through
// the connection module; a new company; the terminal dialog's checks and a row left
// with Esc; the serial dialog's port test on a pseudo terminal; the logo.
#include "registrations/forms/RegistrationForms.h"
#include "registrations/forms/TFrmCompParameters.h"
#include "registrations/forms/TFrmCompany.h"
#include "registrations/tests/CompanyFixture.h"

#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/params/SystemParameters.h"
#include "platform/devices/testsupport/PseudoTerminal.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QTabWidget>
#include <QTest>

namespace {

// Whole sessions on the company window, from loading or inserting a company to the save, checked
// on screen, in the window's datasets and in the database. The window opens further dialogs
// (parameters, terminal, serial port, file), so answers are nested: a callback queued before a
// press works inside the dialog that press opens, and queues the answers for dialogs opened from
// there. Terminals and parameters stay in memory until btnPost on the main window. Message boxes
// pile up in f.boxes(), which tests clear where only the later ones matter.
class CompanyForm : public CompanyFixture
{
protected:
    // Hides the base version, so it calls it: the database must be set up before the forms are
    // registered and opened.
    static void SetUpTestSuite()
    {
        CompanyFixture::SetUpTestSuite();
        RegisterRegistrationForms();
    }

    static void showTab(FormDriver& f, const char* page)
    {
        QWidget* w = f.control(QString::fromLatin1(page));
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
        // grandparent, not its parent.
        auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentWidget(w);
    }
    // A new legal person's city, CNPJ and state registration, then Gravar: what is
    // left to warn about is the state tax regime.
    static void typePlaceAndDocumentsThenSave(FormDriver& f)
    {
        f.type("dbeCityId", "2");
        // Return makes the window check the typed code, as leaving the field would for a user.
        f.key("dbeCityId", Qt::Key_Return);
        // The check digits are valid: the first twelve digits give the weighted sum 214, remainder
        // 5 by 11, so 11 - 5 = 6; the second sum is 230, remainder 10, so 1.
        f.type("dbeDoc", "11444777000161");
        f.type("dbeInsEstadual", "1234567890");
        f.press("btnPost");
    }
    static void load(FormDriver& f, int code)
    {
        f.type("edtCodigo", QString::number(code));
        // Typing the code alone loads nothing; Return does.
        f.key("edtCodigo", Qt::Key_Return);
    }
    // The next file dialog picks `path` (a folder for a folder dialog).
    static void answerFile(FormDriver& f, const QString& path)
    {
        f.modals().then([path](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d) {
                ADD_FAILURE() << "expected a file dialog, got " << modal->windowTitle().toStdString();
                ModalDriver::dismiss(modal);
                return;
            }
            // A folder dialog is answered by going into the folder, a file dialog by selecting the
            // entry.
            if (d->fileMode() == QFileDialog::Directory)
                d->setDirectory(path);
            else
                d->selectFile(path);
            static_cast<QDialog*>(d)->accept(); // as the dialog's own button does
        });
    }
    // The terminal dialog's steps for a SAT terminal on COM1 at 9600 baud.
    static void satTerminalSteps(FormDriver& f, const char* key, const char* number)
    {
        f.type("dbeKeyHardDisk", key);
        f.type("dbePeop", "5");
        f.key("dbePeop", Qt::Key_Return);
        f.type("dbeTerminal", number);
        f.choose("dbcModel", "ecfBematech");
        f.choose("dbcPrinter", "ppEscPosEpson");
        // Queued before btnSerial is pressed, because that press returns only after the serial
        // dialog has closed.
        f.modals().then([&f](QWidget*) {
            f.choose("cmbPort", "COM1");
            f.choose("cmbBaud", "9600");
            f.press("btnOkSerial");
        });
        f.press("btnSerial");
        // The fields that follow are on the SAT page, which has to be in front before they are
        // used.
        showTab(f, "tbSat");
        f.choose("dbcSatDll", "Dinâmico CDECL");
        f.type("dbeSatPathDll", "/opt/sat/libsat.so");
        f.type("dbeSatSignature", "ASSINATURA-SW");
        f.type("dbeSatActivation", "ATIVA-123");
        f.choose("dbcSatLocation", "Homologação");
    }
};

TEST_F(CompanyForm, AnEditedCompanyIsSavedWithEverythingInOneApplyAndReadBackThroughTheConnectionModule)
{
    // Must come before the window opens: the parameters grid below looks for the PRODUTOECF row.
    SeedSystemParameters(db);
    const QString scaleFolder = TestEnv::newDir("balanca");
    FormDriver f("TFrmCompany");
    load(f, 1);
    ASSERT_TRUE(f.press("btnEdit"));

    showTab(f, "tbContador");
    f.type("dbeCouName", "ESCRITORIO CONTABIL");
    f.type("dbeCitContador", "1");
    f.key("dbeCitContador", Qt::Key_Return);
    EXPECT_EQ(f.text("dbeCouCityName"), "SAO PAULO");
    f.type("dbeCouCpf", "52998224725");
    f.type("dbeCouCrc", "1SP123456");
    f.type("dbeCouEmail", "contador@escritorio.com.br");

    // Nothing in this block runs yet; it runs inside the press of btnPicture further down, while
    // the parameters dialog is open.
    f.modals().then([&](QWidget*) {
        f.type("dbeProxy", "proxy.loja");
        f.type("dbeProxyPassword", "segredo-proxy");
        f.choose("dbcWebEnviron", "HOMOLOGAÇÃO");
        f.choose("dbcVersion", "ve400");
        f.choose("dbcSslLib", "libCapicom");
        f.choose("dbcSslType", "LT_SSLv3");
        // Said in Portuguese, without the stored names of the libraries.
        const QString choice = f.text("lblSecurityChoice");
        EXPECT_TRUE(choice.startsWith("Conexão segura: TLS 1.2 ou superior (LT_SSLv3 não é oferecido). Comunicação"))
            << choice.toStdString();
        // The stored names may be chosen in the combo boxes, but the sentence shown to the user
        // must contain none of them.
        for (const char* stored : {"libCapicom", "cryNone", "httpNone", "xsNone"})
            EXPECT_FALSE(choice.contains(QLatin1String(stored))) << choice.toStdString();
        showTab(f, "tbsEmail");
        f.type("dbeEmail", "loja@loja.com.br");
        f.type("dbePasswordEmail", "smtp-123");
        showTab(f, "tbsParameters");
        auto* grid = f.control<DBGrid>("dbgParameters");
        // Moves the dataset to the row; the grid's current index follows it, and the double click
        // below acts on that index.
        EXPECT_TRUE(f.as<TFrmCompany>()->DmCompany->cdsParameters->Locate("SP_CODE", "PRODUTOECF"));
        f.modals().then([](QWidget* modal) {
            auto* input = qobject_cast<QInputDialog*>(modal);
            if (!input) {
                ADD_FAILURE() << "expected the parameter's input box, got " << modal->windowTitle().toStdString();
                ModalDriver::dismiss(modal);
                return;
            }
            EXPECT_EQ(input->windowTitle(), "Parâmetro do Sistema");
            EXPECT_EQ(input->labelText(), "PRODUTOECF");
            // Appending a digit guarantees a changed value, and that change is what brings the
            // message about F5 on the ECF at the save.
            input->setTextValue(input->textValue() + "9");
            input->accept();
        });
        EXPECT_TRUE(grid->currentIndex().isValid());
        // The signal is emitted directly, so no mouse position has to be worked out; the
        // parameter's input box opens and closes within this line.
        emit grid->doubleClicked(grid->currentIndex()); // the user's double click on the row
        showTab(f, "tbsBalance");
        answerFile(f, scaleFolder);
        f.press("btnPathExport");
        QWidget* fileName = f.control("dbeNameFileExport");
        EXPECT_EQ(fileName->window()->focusWidget(), fileName) << "the file name is next";
        f.type("dbeNameFileExport", "ITENS.TXT");
        f.type("dbePrefixBal", "2");
        f.press("btnSairParameters");
    });
    f.press("btnPicture");
    // Only the first two titles are compared; the folder dialog opened for the scale export comes
    // after them.
    EXPECT_EQ(f.dialogs().mid(0, 2), (QStringList{"Parâmetros", "Parâmetro do Sistema"}));

    showTab(f, "tbPontoVenda");
    f.modals().then([&](QWidget*) {
        satTerminalSteps(f, "CAIXA-1", "1");
        f.press("btnPostPdv");
    });
    ASSERT_TRUE(f.press("btnInsertPdv"));
    f.modals().then([&](QWidget*) {
        f.type("dbeKeyHardDisk", "CAIXA-2");
        f.type("dbePeop", "5");
        f.type("dbeTerminal", "2");
        // Delete empties the model list; the terminal is then stored with model -1, as the check
        // on POSXSETTIGNS shows.
        f.key("dbcModel", Qt::Key_Delete);
        f.modals().then([&f](QWidget*) {
            // Only the port is chosen and the baud rate is left as offered: it is stored as 6, the
            // same value the first terminal gets from choosing 9600.
            f.choose("cmbPort", "COM2");
            f.press("btnOkSerial");
        });
        f.press("btnSerial");
        f.choose("dbrEquipment", "NFC-e");
        showTab(f, "tbNfce");
        // Certificate 3 is linked by its code alone; its path comes back at the end of the test
        // through CET_PATH.
        f.type("dbeCetIdPdv", "3");
        f.key("dbeCetIdPdv", Qt::Key_Return);
        f.choose("dbcVersionNfce", "ve400");
        f.choose("dbcNfceModeEmission", "NORMAL");
        f.choose("dbcNfceDanfe", "NFC-e");
        f.choose("dbcNfcLocation", "Homologação");
        f.type("dbeIdKeyCertify", "000001");
        f.type("dbeKeyCertify", "CSC-0123456789");
        f.press("btnPostPdv");
    });
    ASSERT_TRUE(f.press("btnInsertPdv"));
    EXPECT_EQ(f.dialogs().count("Parametros PDV"), 2);
    // Both terminals are already rows of the window's dataset while the table itself is still
    // empty.
    EXPECT_EQ(f.as<TFrmCompany>()->DmCompany->cdsCompayPointSale->RecordCount(), 2);
    EXPECT_EQ(count("POSXSETTIGNS"), 0) << "nothing reaches the database before Gravar";

    // Drops earlier messages so that the list compared next holds only what the save says.
    f.boxes().clear();
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(),
              QStringList{"Parametro de produto(s) enviados ao ECF modificado, aperte F5 no ECF para atualizar!"});
    EXPECT_FALSE(f.isEnabled("btnPost")) << "back to browsing";
    // The saved company stays in view: its page, its code, the focus in the code box.
    EXPECT_EQ(f.as<TFrmCompany>()->pgEmpresa->currentWidget()->objectName(), "sbEmpresa");
    EXPECT_EQ(f.text("edtCodigo"), "1");
    EXPECT_EQ(f.focused(), "edtCodigo");

    // The first new row of each table gets the code 11 in this database, and the second terminal
    // gets 12.
    EXPECT_EQ(value("SELECT COU_ID || ' ' || COP_ID || ' ' || COU_CRC FROM COUNTER").toString(), "11 1 1SP123456");
    EXPECT_EQ(value("SELECT CBL_ID || ' ' || CBL_TYPE || ' ' || CBL_NAMEFILEXPORT FROM COMPANYXBALANCE").toString(), "11 2 ITENS.TXT");
    // The inner query sorts by PST_ID before LIST joins the rows. In 11:CAIXA-1:S:2:COM1:6 the
    // parts are code, key, equipment type, model, port and baud rate.
    EXPECT_EQ(value("SELECT LIST(T, ' ') FROM (SELECT PST_ID || ':' || PST_KEYHARDDISK || ':' || PST_TYPEEQUIPAMENT || ':' || "
                    "PST_MODEL || ':' || PST_PORT || ':' || PST_SERBAULD AS T FROM POSXSETTIGNS ORDER BY PST_ID)")
                  .toString(),
              "11:CAIXA-1:S:2:COM1:6 12:CAIXA-2:N:-1:COM2:6");
    EXPECT_TRUE(IsProtectedSecret(value("SELECT PST_SATATIVATION FROM POSXSETTIGNS WHERE PST_ID = 11").toString()));

    // A new connection module has seen nothing of the window, so the values it returns below can
    // come only from what was saved.
    TDmConexao conexao;
    NfeSettings nfe;
    // Besides filling nfe, the load is expected to fill the module's own mail settings and its
    // company, accountant and terminal datasets, which are read next.
    ASSERT_TRUE(conexao.LoadNfeConfig("1", nfe, QString()));
    EXPECT_EQ(nfe.proxyHost, "proxy.loja");
    EXPECT_EQ(nfe.proxyPassword, "segredo-proxy");
    EXPECT_EQ(nfe.version, NfeSettings::LayoutVersion::ve400);
    EXPECT_EQ(nfe.environment, WebEnvironment::Homologation);
    EXPECT_EQ(conexao.AcbrSend.password, "smtp-123");
    EXPECT_EQ(conexao.cdsCompany->FieldByName("CBL_PREFIXBAL")->asString(), "2");
    ASSERT_EQ(conexao.cdsContador->RecordCount(), 1);
    EXPECT_EQ(conexao.cdsContador->FieldByName("COU_EMAIL")->asString(), "contador@escritorio.com.br");
    ASSERT_EQ(conexao.cdsCompayPointSale->RecordCount(), 2);
    // FieldByName reads the current row, so the dataset has to stand on CAIXA-2 first.
    ASSERT_TRUE(conexao.cdsCompayPointSale->Locate("PST_KEYHARDDISK", "CAIXA-2"));
    EXPECT_EQ(UnprotectSecret(conexao.cdsCompayPointSale->FieldByName("PST_KEYCERTIFY")->asString()), "CSC-0123456789");
    EXPECT_EQ(conexao.cdsCompayPointSale->FieldByName("CET_PATH")->asString(), "/certificados/loja.pfx");
}

TEST_F(CompanyForm, ANewCompanyIsSavedActiveAndItsTypeIsFixedOnceSaved)
{
    FormDriver f("TFrmCompany");
    EXPECT_FALSE(f.isEnabled("btnDelete"));
    ASSERT_TRUE(f.press("btnInsert"));
    EXPECT_EQ(f.focused(), "dbeName");
    f.choose("dbrType", "Pessoa Jurídica");
    // Choosing the legal person changes the caption beside the document field, so the type is
    // chosen before the document is typed.
    EXPECT_EQ(f.as<TFrmCompany>()->labelFor(f.control("dbeDoc"))->text(), "CNPJ");
    f.type("dbeName", "nova loja ltda");
    // The typed name has 39 characters, and the field keeps 27 of them.
    f.type("dbeFantasy", "NOVA LOJA COM UM NOME DE FANTASIA LONGO");
    EXPECT_EQ(f.text("dbeFantasy").size(), 27) << "the trade name takes 27 characters";
    typePlaceAndDocumentsThenSave(f);
    // The save stops at the state regime; the federal regime, also still empty, is not mentioned
    // in the same attempt.
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Regime Estadual deve ser preenchido!"});
    EXPECT_EQ(f.focused(), "dbcRegEst");
    f.choose("dbcRegEst", "DÉBITO / CRÉDITO - REGIME NORMAL");
    f.choose("dbcRegFed", "LUCRO PRESUMIDO");
    f.boxes().clear();
    f.press("btnPost");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join('\n').toStdString();
    // Status, state regime, federal regime and type are joined into one text; in SQL a null in one
    // of them would make the whole result null and fail the check too.
    EXPECT_EQ(value("SELECT COP_STATUS || COP_REGEST || COP_REGFED || COP_TYPE FROM COMPANY WHERE COP_ID = 11").toString(),
              "ADCLP1");
    EXPECT_FALSE(f.isEnabled("btnDelete")) << "companies are never deleted";

    load(f, 11);
    ASSERT_TRUE(f.press("btnEdit"));
    EXPECT_FALSE(f.isEnabled("dbrType"));
    // Ends the edit, so the window is not closed with a company still open for editing.
    f.press("btnCancel");
}

TEST_F(CompanyForm, FitsASmallScreenAndScrollsToTheFieldItWarnsAbout)
{
    // What a maximised main window leaves for a window on a 1366x768 screen: less the
    // task bar, its own title, menu, tool and status bars, and the window's title bar.
    constexpr int workAreaHeight = 590;
    FormDriver f("TFrmCompany");
    // A layout does not let a window shrink below its minimum size, so this must hold before the
    // resize below can take effect.
    EXPECT_LE(f.form()->minimumSizeHint().height(), workAreaHeight);
    f.form()->resize(820, workAreaHeight);
    // Lets the layout settle after the resize; the positions read below would otherwise be the old
    // ones.
    QApplication::processEvents();
    auto visibleInWindow = [&](const char* name) {
        QWidget* w = f.control(QString::fromLatin1(name));
        // The rectangle is expressed in the window's coordinates. A control clipped by a scroll
        // area can still pass this test, which is why the visible region is compared further down.
        const QRect r(w->mapTo(f.form(), QPoint(0, 0)), w->size());
        return w->isVisible() && f.form()->rect().contains(r);
    };
    EXPECT_TRUE(visibleInWindow("btnPost"));
    ASSERT_TRUE(f.press("btnInsert"));
    f.choose("dbrType", "Pessoa Jurídica");
    f.type("dbeName", "nova loja ltda");
    f.type("dbeFantasy", "nova loja");
    typePlaceAndDocumentsThenSave(f);
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Regime Estadual deve ser preenchido!"});
    ASSERT_EQ(f.focused(), "dbcRegEst");
    QWidget* field = f.control("dbcRegEst");
    EXPECT_TRUE(visibleInWindow("dbcRegEst"));
    // visibleRegion leaves out what parent widgets clip, so equality means that the entire field
    // can be seen.
    EXPECT_EQ(field->visibleRegion().boundingRect(), field->rect()) << "the field warned about is scrolled into view";
    f.press("btnCancel");
}

TEST_F(CompanyForm, TheTerminalButtonsWorkOnlyWhileTheCompanyIsEdited)
{
    FormDriver f("TFrmCompany");
    load(f, 1);
    showTab(f, "tbPontoVenda");
    // No answer is queued, because no dialog may open here.
    f.press("btnInsertPdv");
    EXPECT_TRUE(f.dialogs().isEmpty()) << "browsing: Incluir does nothing";
    EXPECT_FALSE(f.as<TFrmCompany>()->tbEmpresa->isEnabled()) << "a browsed company takes no input";
    EXPECT_TRUE(f.as<TFrmCompany>()->pgEmpresa->isTabEnabled(0)) << "but its page can be seen";
}

TEST_F(CompanyForm, ATerminalLeftWithEscIsCheckedWhenTheCompanyIsSaved)
{
    FormDriver f("TFrmCompany");
    load(f, 1);
    ASSERT_TRUE(f.press("btnEdit"));
    showTab(f, "tbPontoVenda");
    f.modals().then([&](QWidget*) {
        f.type("dbeKeyHardDisk", "CAIXA-9");
        // The first post, with the customer still empty, is refused and the terminal dialog stays
        // open; Esc then leaves it, with the unfinished row still in the list.
        f.press("btnPostPdv");
        EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Cliente deve ser preenchido!"});
        EXPECT_EQ(f.focused(), "dbePeop");
        f.key("dbePeop", Qt::Key_Escape);
    });
    f.press("btnInsertPdv");
    f.boxes().clear();
    // The company's save checks the terminals again and stops with the same message, now bringing
    // the terminal page to the front.
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Cliente deve ser preenchido!"});
    EXPECT_EQ(f.as<TFrmCompany>()->pgEmpresa->currentWidget()->objectName(), "tbPontoVenda");
    EXPECT_EQ(f.focused(), "dbgPointSale");
    EXPECT_TRUE(f.isEnabled("btnPost")) << "still editing";
    EXPECT_EQ(count("POSXSETTIGNS"), 0);

    // The same key twice in one edit: the dialog answers with an error box.
    f.modals().then([&](QWidget*) {
        f.press("btnCancelPdv");
    });
    f.press("btnEditPdv");
    f.modals().then([&](QWidget*) {
        satTerminalSteps(f, "CAIXA-1", "1");
        f.press("btnPostPdv");
    });
    f.press("btnInsertPdv");
    f.modals().then([&](QWidget*) {
        // The terminal number differs from the first one's, so only the repeated key can cause the
        // refusal.
        satTerminalSteps(f, "CAIXA-1", "2");
        f.boxes().clear();
        f.press("btnPostPdv");
        EXPECT_EQ(f.boxes().texts(), QStringList{"Já existe um terminal cadastrado com essa chave !"});
        // The test for emptiness comes first because last() needs an element, and a failed EXPECT
        // above does not stop the block.
        EXPECT_TRUE(!f.boxes().isEmpty() && f.boxes().last().kind == mkError) << "an error box";
        f.press("btnCancelPdv");
    });
    f.press("btnInsertPdv");
    f.press("btnCancel");
}

TEST_F(CompanyForm, TheSerialDialogsPortTestTalksToTheDeviceOnThePort)
{
    PseudoTerminal pty;
    FormDriver f("TFrmCompany");
    load(f, 1);
    ASSERT_TRUE(f.press("btnEdit"));
    showTab(f, "tbPontoVenda");
    f.modals().then([&](QWidget*) {
        // Two levels: the outer callback works in the terminal dialog, this one in the serial
        // dialog opened from it. It is queued before btnSerial is pressed.
        f.modals().then([&](QWidget*) {
            f.type("edtPort", pty.path());
            f.choose("cmbBaud", "19200");
            f.choose("cmbStopBits", "2");
            f.tick("chkHardFlow", true);
            EXPECT_EQ(f.text("cmbHandshake"), "RTS/CTS") << "the flow boxes follow the handshake";
            f.press("btnTestSerial");
            // COM names count from 1 and the Linux devices from 0, so COM77 becomes /dev/ttyS76,
            // as the message below says.
            f.type("edtPort", "COM77");
            f.press("btnTestSerial");
            // The working path is put back before OK, since the port in the box at that moment is
            // the one handed to the terminal dialog.
            f.type("edtPort", pty.path());
            f.press("btnOkSerial");
        });
        f.press("btnSerial");
        EXPECT_EQ(f.text("dbePortPdv"), pty.path());
        f.press("btnCancelPdv");
    });
    f.press("btnInsertPdv");
    EXPECT_EQ(f.boxes().texts(),
              (QStringList{QStringLiteral("Porta %1 aberta: 19200,N,8,2,RTS/CTS").arg(pty.path()),
                           "Não foi possível abrir a porta COM77 (/dev/ttyS76): porta inexistente"}));
    EXPECT_EQ(f.boxes().boxes()[0].kind, mkInformation);
    // Read from the pseudo terminal itself, which shows that the settings reached the device and
    // not only the message.
    const PseudoTerminal::Line line = pty.line();
    EXPECT_EQ(line.baud, 19200);
    EXPECT_EQ(line.stopBits, SerialStopBits::Two);
    EXPECT_TRUE(line.rtsCts);
    f.press("btnCancel");
}

TEST_F(CompanyForm, TheLogoTakesABitmapOrAJpegAndKeepsAJpeg)
{
    const QString dir = TestEnv::newDir("logo");
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir + "/logo.bmp", "BMP"));
    // Plain text under a .jpg name: the window has to judge the content, not the extension.
    QFile text(dir + "/logo.jpg");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("nao sou uma imagem");
    // Closing writes the buffered text to disk before the window reads the file.
    text.close();

    FormDriver f("TFrmCompany");
    load(f, 1);
    ASSERT_TRUE(f.press("btnEdit"));
    f.modals().then([&](QWidget*) {
        showTab(f, "tbsLogo");
        answerFile(f, dir + "/logo.bmp");
        f.press("btnLogo");
        // Queued after the first press has used its answer, so each press of btnLogo meets its own
        // file.
        answerFile(f, dir + "/logo.jpg");
        f.press("btnLogo");
        f.press("btnSairParameters");
    });
    f.press("btnPicture");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O arquivo " + dir + "/logo.jpg não é uma imagem BMP ou JPEG"});
    f.press("btnPost");
    // The refused second file must not have replaced the first picture, so the bitmap is what is
    // found here, converted.
    const QByteArray stored = value("SELECT COP_PICTURE FROM COMPANY WHERE COP_ID = 1").toByteArray();
    EXPECT_TRUE(stored.startsWith("\xFF\xD8\xFF")) << "kept as JPEG";
    // Decoding the bytes shows that a whole image was stored, not only the right opening bytes.
    EXPECT_FALSE(QImage::fromData(stored, "JPEG").isNull());
}

} // namespace
