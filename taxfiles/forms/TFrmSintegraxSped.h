#pragma once
// "Sintegra": the company's two periodic tax files. The first page writes the
// Sintegra file (WriteSintegraFile) with its options, record switches and the
// inventory period of record 74, shows it and mails it (the e-mail dialog, kind 6,
// with the page's company); the file is removed after a sent mail only. The second
// page writes the SPED Fiscal file of the month's purchases (GenerateSpedFiscal) and
// shows it; its options that the file does not use are shown disabled. "Processar"
// runs the page in front; "Importar Arquivo" (second page only) opens the fiscal
// printer's file viewer. The files go under the program folder. UI thread.

#include "core/forms/TFrmPadrao.h"

#include <functional>

class DBDateEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QWidget;
class TFrmSendEmail;

class TFrmSintegraxSped final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmSintegraxSped(QWidget* parent = nullptr);

    QTabWidget* pgSintegraxSped;
    QWidget* tbSintegra;
    QWidget* tbSpedPisCofins;

    // Sintegra page.
    QLineEdit* edtEmpId;
    BitButton* btnIdCompany;
    QLineEdit* edtDescEmp;
    QComboBox* cbConvenio;
    QComboBox* cbNatOperacaoInformada;
    QComboBox* cbFinalidade;
    QLineEdit* edtResponsavel;
    DBDateEdit* dtInicial;
    DBDateEdit* dtFinal;
    QCheckBox* cbEntrada;
    QCheckBox* cbSaida;
    QCheckBox* cbRecord;
    QListWidget* clbRecord;
    QGroupBox* pn74;
    DBDateEdit* dtInvStart;
    DBDateEdit* dtInvEnd;
    QPlainTextEdit* reSintegra;

    // SPED Fiscal page.
    QLineEdit* edtEmpSped;
    BitButton* btnEmpSped;
    QLineEdit* edtEmpDescSped;
    DBDateEdit* dtStart;
    DBDateEdit* dtEnd;
    QComboBox* cbPerfil;
    QGroupBox* rgCodProduto;
    QRadioButton* rbEan;
    QRadioButton* rbCodFiscal;
    QCheckBox* cbApEntrada;
    QGroupBox* rgFinalidade;
    QCheckBox* cbApSaida;
    QCheckBox* cbApuracao;
    QCheckBox* cbGeraST;
    QCheckBox* cbGeraC170;
    QCheckBox* cbGeraE220;
    QCheckBox* cbGera5929;
    QGroupBox* gbInventario;
    QCheckBox* cbGeraRegH001;
    DBDateEdit* dtInventario;
    QComboBox* cbMotInventario;
    QLineEdit* edtCodIcms;
    DBDateEdit* dtVencIcms;
    QPlainTextEdit* rEtxt;

    BitButton* BitBtn1;
    BitButton* btnAdjust;
    BitButton* btnImport;

    // Shows the e-mail dialog modally. Tests put their own steps in its place.
    std::function<void(TFrmSendEmail&)> showMail;

public slots:
    void FormShow() override;
    void BitBtn1Click();
    void btnAdjustClick();
    void btnImportClick();
    void cbRecordClick();
    void clbRecordClick();
    void pgSintegraxSpedChange(int page);
    void btnIdCompanyClick();
    void btnEmpSpedClick();

private:
    void processSintegra();
    void processSped();
    QHBoxLayout* companyRow(QWidget* page, const char* codeName, const char* buttonName, const char* nameName,
                            QLineEdit*& code, BitButton*& button, QLineEdit*& name, const std::function<void()>& search);
    void lookUpCompany(QLineEdit* code, QLineEdit* name);
    void searchCompany(QLineEdit* code, QLineEdit* name);
    void showFile(QPlainTextEdit* view, const QString& path, bool latin1);
    QString sintegraFolder() const;
};
