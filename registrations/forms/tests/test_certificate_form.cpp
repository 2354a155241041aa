// The certificate window as a clerk works it: a generated A1 file (current and older
// encryption) is chosen, its certificate picked from the selection grid with its
// CNPJ, the expiry date offered from it, and the save offers the default security
// libraries; a wrong password stops at a clear message; the running fiscal set-up is
// left alone until the save.
#include "registrations/CertifyRegistration.h"
#include "registrations/forms/RegistrationForms.h"
#include "registrations/forms/TFrmSelectCertify.h"
#include "registrations/tests/CertificateFiles.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"

#include <QDate>
#include <QFileDialog>
#include <QTableWidget>

namespace {

// Clerk sessions on the certificate window, driven by control name through FormDriver against the
// test database. Answers for modal windows are queued before the press that opens them and are
// used in queue order: first the file dialog, then the selection grid. Each test then compares
// what the window shows with what reached the CERTIFYELETRONIC table. The certificate files, with
// their password, serial and CNPJ, come from the one CertificateFiles object.
class CertificateForm : public RegistrationsFixture
{
protected:
    // GoogleTest calls only this static version, which hides the base one, so the base set-up has
    // to be called by hand, and first.
    static void SetUpTestSuite()
    {
        RegistrationsFixture::SetUpTestSuite();
        RegisterRegistrationForms();
    }
    static const CertificateFiles& files() { return CertificateFiles::get(); }
    static void answerFile(FormDriver& f, const QString& path)
    {
        // The path is captured by value because the answer runs later, when a press opens the
        // dialog and this function has already returned.
        f.modals().then([path](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d) {
                ADD_FAILURE() << "expected the file dialog, got " << modal->windowTitle().toStdString();
                // A window of another kind is recorded as a failure and still closed; left open,
                // it would keep the press that opened it from returning.
                ModalDriver::dismiss(modal);
                return;
            }
            EXPECT_EQ(d->windowTitle(), "Selecione o Certificado");
            d->selectFile(path);
            // QFileDialog declares accept() protected, QDialog declares it public; the call
            // through the base is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(d)->accept(); // as the dialog's own button does
        });
    }
};

TEST_F(CertificateForm, TheCertificateOfAGeneratedFileIsPickedWithItsCnpjAndSaved)
{
    exec("INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_SSLLIB, COP_STATUS) VALUES (1, 'LOJA', 1, 'libCapicom', 'A')");
    // The sequence restarts so that the rows get the codes 1 and 2, which the counter `saved` uses
    // to find each one.
    setSequence("CET_ID", 0);
    TDmConexao conexao;
    // A marker serial no generated file is expected to have: if picking a certificate touched the
    // running set-up, the check before the save would see it replaced.
    conexao.AcbrNfe.certificateSerial = QStringLiteral("EM-USO");
    int saved = 0;
    for (const QString& file : {files().modern, files().legacy}) {
        SCOPED_TRACE(file.toStdString());
        FormDriver f("TFrmCertifyEletronic");
        ASSERT_TRUE(f.press("btnInsert"));
        EXPECT_EQ(f.focused(), "dbePath");
        f.type("dbePassword", files().password);
        f.type("dbeSerie", "a1");
        EXPECT_EQ(f.text("dbeSerie"), "A1");
        answerFile(f, file);
        QList<QStringList> rows;
        f.modals().then([&](QWidget* modal) {
            auto* select = qobject_cast<TFrmSelectCertify*>(modal);
            if (!select) {
                ADD_FAILURE() << "expected the selection, got " << modal->windowTitle().toStdString();
                ModalDriver::dismiss(modal);
                return;
            }
            QTableWidget* grid = select->StringGrid1;
            for (int c = 0; c < grid->columnCount(); ++c)
                EXPECT_FALSE(grid->horizontalHeaderItem(c)->text().isEmpty());
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < grid->columnCount(); ++c)
                    row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
                rows << row;
            }
            select->accept();
        });
        f.press("SpeedButton1");
        EXPECT_EQ(f.dialogs(), (QStringList{"Selecione o Certificado", "Selecione Ceriticado"}));
        // An ASSERT, since rows[0] below needs a row to exist.
        ASSERT_EQ(rows.size(), 1) << "only the certificate with a CNPJ";
        EXPECT_EQ(rows[0][0], files().serial);
        EXPECT_EQ(rows[0][2], files().cnpj);
        EXPECT_EQ(f.text("dbePath"), file);
        EXPECT_EQ(f.text("DBEdit1"), files().serial);
        EXPECT_EQ(conexao.AcbrNfe.certificateSerial, "EM-USO") << "the running set-up waits for the save";

        f.press("btnPost");
        EXPECT_EQ(f.boxes().texts(), QStringList{"Atualizar configuração padrão ?"});
        ++saved;
        const DbResult row = db.query("SELECT CET_NUMBER, CET_VALIDATE, CET_PASSWORD FROM CERTIFYELETRONIC WHERE CET_ID = :ID",
                                      {{"ID", saved}});
        ASSERT_EQ(row.rowCount(), 1);
        EXPECT_EQ(row.value(0, 0).toString(), files().serial);
        // The expected date is read from the file again and turned into local time first, as the
        // UTC date may be a day off near midnight.
        EXPECT_EQ(row.value(0, 1).toDate(), ListCertificates("A1", file, files().password)[0].validUntil.toLocalTime().date())
            << "the expiry date of the certificate itself";
        EXPECT_EQ(UnprotectSecret(row.value(0, 2).toString()), files().password);
    }
    EXPECT_EQ(value("SELECT COP_SSLLIB FROM COMPANY WHERE COP_ID = 1").toString(), "libOpenSSL");
}

TEST_F(CertificateForm, AWrongPasswordOrAnExpiredFileStopsWithAClearMessage)
{
    FormDriver f("TFrmCertifyEletronic");
    ASSERT_TRUE(f.press("btnInsert"));
    f.type("dbePassword", "errada");
    f.type("dbeSerie", "A1");
    // Only the file dialog is answered here: the password fails before a selection could open.
    answerFile(f, files().modern);
    f.press("SpeedButton1");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Senha do certificado inválida: loja.pfx"});
    EXPECT_EQ(f.dialogs(), QStringList{"Selecione o Certificado"}) << "no selection without the certificates";

    // Emptied so that the count of 1 below covers the whole second attempt, picking included: the
    // expired file is picked without a message and stopped only at the save.
    f.boxes().clear();
    f.type("dbePassword", files().password);
    answerFile(f, files().expired);
    f.modals().then([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
    f.press("SpeedButton1");
    f.press("btnPost");
    ASSERT_EQ(f.boxes().count(), 1);
    EXPECT_TRUE(f.boxes().last().text.startsWith("Certificado com Validade Expirada")) << f.boxes().last().text.toStdString();
    EXPECT_EQ(f.focused(), "dbePath");
    EXPECT_EQ(count("CERTIFYELETRONIC"), 0);
}

} // namespace
