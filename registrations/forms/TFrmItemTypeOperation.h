#pragma once
// One allowed CFOP of an operation type ("Classificações Fiscais"): the CFOP's key
// (digits only, F9 or its button search, Enter shows its code and description) and the
// tax-substitution switch. Gravar keeps the row (in memory, written with the type) and
// closes; a refused row warns and stays; Cancelar, Sair or closing drop what the row
// was given. Made on the stack by the operation-type form for one modal showing; UI
// thread only.

#include "registrations/forms/TFrmDetailDialog.h"

class DBCheckBox;
class DBEdit;
class TDmTypeOperation;

class TFrmItemTypeOperation final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    // `types` has its current allowed CFOP in insert or edit.
    TFrmItemTypeOperation(TDmTypeOperation* types, QWidget* parent = nullptr);

    DBEdit* dbeCfopId;
    BitButton* btnCfop;
    DBEdit* dbeCfopCode;
    DBEdit* dbeCfopDescription;
    DBCheckBox* cbSt;

public slots:
    void btnCfopClick();
    void dbeCfopIdKeyDown();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;

private:
    TDmTypeOperation* m_types;
};
