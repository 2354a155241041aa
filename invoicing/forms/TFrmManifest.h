#pragma once
// "Manifesto de Entrada    -> NF-e": the shop, as recipient, manifests on a
// supplier's NF-e by its key (NfeManifestation): company code (digits, F9 searches,
// Enter shows its name), key, the kind of manifestation (no kind chosen at first) and
// the justification the "OPERAÇÃO NÃO REALIZADA" needs. "&Manifestar" sends; the
// answer is shown as indented XML text on the page "Retorno". Opened by the main
// menu; frees itself when closed. UI thread.

#include "core/forms/TFrmPadrao.h"

class BitButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

class TFrmManifest final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmManifest(QWidget* parent = nullptr);

    QTabWidget* pgcManifest;
    QWidget* tsDados;
    QWidget* tsRetorno;
    QLineEdit* edtEmpId;
    BitButton* btnIdCompany;
    QLineEdit* edtDescEmp;
    QLineEdit* edtKeyAccess;
    QComboBox* cbManifest;
    QPlainTextEdit* mJustificate;
    QPlainTextEdit* mResposta;
    BitButton* btnNfe;

    // Where answers go when the company has no XML folder (tests).
    QString DataFolder;

public slots:
    void btnNfeClick();
    void btnIdCompanyClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    bool companyEntered();
};
