#pragma once
// "Sintegra": the period's invoices as a Sintegra file (records 10, 11, 50, 51, 53, 54,
// 70, 75 and 90, BuildInvoiceSintegra) shown line by line and saved on request. The
// company, the period, the purpose, purchases, sales or both, an optional document
// number and the records asked for on the " Configuração " page. Not on the menu: the
// menu opens the full Sintegra and SPED screen. UI thread.

#include "core/forms/TFrmPadrao.h"

#include <QByteArray>

#include <functional>

class DBDateEdit;
class DBRadioGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextEdit;

class TFrmSintegra final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmSintegra(QWidget* parent = nullptr);

    QLineEdit* edtEmpId;
    BitButton* btnIdCompany;
    QLineEdit* edtDescEmp;
    DBDateEdit* dtInicial;
    DBDateEdit* dtFinal;
    QComboBox* cbFinally;
    DBRadioGroup* rgType;
    QLineEdit* edtNroNfe;
    QTabWidget* pgcSettings;
    QTextEdit* reSintegra;
    QCheckBox* cbRecord50;
    QListWidget* clbRecord50; // 51, 53, 54, 70
    BitButton* BtnProcess;
    BitButton* BtnPost;

    // The responsible person's input box and the save dialog; an empty answer is a
    // cancel. Tests put their own answers in their place.
    std::function<QString()> askResponsible;
    std::function<QString()> chooseSavePath;

    // The lines of the last run, as they are saved.
    const QByteArray& content() const { return m_content; }

public slots:
    void FormShow() override;
    void cbRecord50Click();
    void BtnProcessClick();
    void BtnPostClick();
    void btnIdCompanyClick();
    void edtEmpIdReturn();

private:
    bool checked(int item) const;
    QByteArray m_content;
};
