#pragma once
// Base of the dialogs that edit one row nested in a registration (an instalment row,
// an allowed CFOP, a fiscal rule): Gravar keeps the row and closes; a refused row
// focuses the control of its field (its page in front) and warns, a failure shows its
// error, and the dialog stays; Cancelar, Sair and any other way of closing drop what
// the row was given, so a half-typed row never reaches the registration's save.
// Derived dialogs place their controls on pnDados over rowSource() and say how the
// row is kept and dropped. Made on the stack for one modal showing; UI thread only.

#include "core/forms/TFrmPadraoCad2.h"

class ClientDataSet;
class DataSource;
struct Outcome;
using RegistrationResult = Outcome;

class TFrmDetailDialog : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    // `rows` has the row being edited or inserted.
    TFrmDetailDialog(ClientDataSet* rows, QWidget* parent = nullptr);

    DataSource* rowSource() const { return m_source; }

public slots:
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnSairClick();

protected:
    virtual RegistrationResult SaveRow() = 0;
    virtual void CancelRow() = 0;
    void done(int result) override;

private:
    DataSource* m_source;
};
