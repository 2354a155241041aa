#pragma once
// "Movimentação Serviço-> NFS-e": the frame of a browser of service invoices, laid
// out like the issued-document browser: the filters, the grid's columns and the
// buttons, none of which acts yet (the service invoices are not issued by this
// system). Registered by class name; the main menu has no item for it. Frees itself
// when closed. UI thread.

#include "core/forms/TFrmPadrao.h"

class BitButton;
class DBDateEdit;
class DBGrid;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class TFrmDriveService final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmDriveService(QWidget* parent = nullptr);

    QLineEdit* edtEmpId;
    QLineEdit* edtDescEmp;
    QLineEdit* edtCodigo;
    QLineEdit* edtPessoaDesc;
    QRadioButton* rbPending;
    QRadioButton* rbProcessed;
    QRadioButton* rbCancelled;
    DBDateEdit* dtStart;
    DBDateEdit* dtEnd;
    QLineEdit* edtNfe;
    QLineEdit* edtOrder;
    QLineEdit* edtCodTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    QCheckBox* cbPrint;
    BitButton* btnSeach;
    BitButton* btnNfe;
    BitButton* btnSendEmail;
    DBGrid* dbgConsultService;

public slots:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};
