#pragma once
// The window of a registration: TFrmPadraoCad1 run by a RegistrationModule. The
// buttons, the data area and the close query follow the module's dataset (editing
// while its record is in Edit or Insert), never the other way round. The handlers
// only gather and show: Novo, Alterar, Gravar, Cancelar, Excluir and F9 call the
// module, a refused check focuses the control of its field (switching to its tab)
// and warns, a failed save or delete shows its error. Lookup fields (a code of
// another table) take digits only, search with F9 or their button and check the code
// on Enter. Every handler runs behind the form guard.
//
// A registration form is its declaration plus its controls:
//
//     TFrmGenero::TFrmGenero(QWidget* parent)
//         : TFrmRegistration(new RegistrationModule(GeneroRegistration(DmBasic())), parent)
//     {
//         setWindowTitle("Genero");
//         dbeClass = addEdit("dbeClass", "Classe", "PRG_CLASS", 0, 0);
//         ...
//         setFirstControl(dbeClass);
//     }
//
// Owns its module. Opened by the main menu; frees itself when closed. UI thread only.

#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/LookupEdits.h"

#include "core/forms/TFrmPadraoCad1.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

// The controls the builders make are declared with FieldPanel.
class RegistrationModule;
struct Outcome;
using RegistrationResult = Outcome;

class TFrmRegistration : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    // Takes `module` (it becomes the form's child).
    explicit TFrmRegistration(RegistrationModule* module, QWidget* parent = nullptr);
    ~TFrmRegistration() override;

    RegistrationModule* module() const { return m_module; }
    DataSource* dataSource() const { return m_source; }

    // The control that shows a field: one bound to it in the data area, or the one
    // given with setFieldControl; nullptr when none.
    QWidget* controlFor(const QString& field) const;
    void setFieldControl(const QString& field, QWidget* control);
    // Focused by Novo and Alterar.
    void setFirstControl(QWidget* control) { m_first = control; }

    // An edit bound to a code of another table (one of the module's lookups): digits
    // only, F9 and `button` search, Enter checks the code.
    void addLookupField(DBEdit* edit, QPushButton* button = nullptr);

    // Builders of the data area's grid: a label above a bound control at (row, column).
    QGridLayout* dataGrid();
    // The builders below place on `page` (a page of tabs inside the data area, say)
    // and bind to `source` (a nested dataset's; null: the module's) from now on;
    // buildOn(nullptr) goes back to the data area and the module's source.
    void buildOn(QWidget* page, DataSource* source = nullptr);
    DBEdit* addEdit(const QString& name, const QString& label, const QString& field, int row, int column, int span = 1,
                    DBEdit::CharCase charCase = DBEdit::CharCase::Normal);
    DBCheckBox* addCheckBox(const QString& name, const QString& caption, const QString& field, const QString& checked,
                            const QString& unchecked, int row, int column);
    DBComboBox* addComboBox(const QString& name, const QString& label, const QString& field, const QStringList& items,
                            int row, int column, int span = 1, const ChoiceStorage& storage = {});
    DBRadioGroup* addRadioGroup(const QString& name, const QString& caption, const QString& field, const QStringList& items,
                                int row, int column, int span = 1, const ChoiceStorage& storage = {});
    DBMemo* addMemo(const QString& name, const QString& label, const QString& field, int row, int column, int span = 1);
    DBCurrencyEdit* addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                    int span = 1);
    DBDateEdit* addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column);
    // A small search button beside a lookup field.
    BitButton* addSearchButton(const QString& name, int row, int column);
    // A read-only edit showing what the form does not write (a looked-up name).
    DBEdit* addDisplayEdit(const QString& name, const QString& field, int row, int column, int span = 1);
    // A lookup's row: the code edit (made a lookup field), its search button and the
    // edits showing what the code looked up, each given as (name, field).
    using LookupRow = ::LookupRow;
    LookupRow addLookupRow(const QString& editName, const QString& label, const QString& field, const QString& buttonName,
                           const QList<QPair<QString, QString>>& shown, int row);
    // The caption above a control placed with addEdit & co.
    QLabel* labelFor(QWidget* control) const;
    // The builder behind the add* calls (the data area's, or the page of buildOn),
    // for what they do not cover (a secret, a spin box, any other control).
    FieldPanel& fields() { return *m_current; }

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    virtual void edtCodigoKeyDown();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormCloseQuery(bool& canClose) override;

protected:
    // The record was loaded, started or closed: re-derive what depends on it
    // (labels, masks, list positions). The base does nothing.
    virtual void RecordShown();
    // Runs after a save or delete the module accepted (the record is browsing).
    virtual void AfterSave();
    // Enter in a lookup field: checks it; false when it was refused.
    bool checkLookupField(DBEdit* edit);
    void searchLookupField(DBEdit* edit);
    // Shows what loading by the code box answered: the focus back in the box when
    // nothing came, with the warning or error that says why.
    void showLoad(const RegistrationResult& result);
    // Shows a refused or failed result the way the pattern does.
    void showResult(const RegistrationResult& result);
    void focusField(const QString& field);
    // Around a save: the control typed in is left so that it writes what it holds
    // (returned, to come back to); afterwards the focus stays in the form, in the
    // code box showing `code` when the record was saved.
    QPointer<QWidget> leaveTypedControl();
    void keepFocusAfterSave(const QPointer<QWidget>& typedIn, bool saved, const QString& code = QString());
    // The key of the record shown, as the code box takes it.
    QString savedCode() const;

private:
    void applyState();

    RegistrationModule* m_module;
    DataSource* m_source;
    FieldPanel m_fields;
    // The pages given to buildOn, each with the captions placed on it.
    std::vector<std::unique_ptr<FieldPanel>> m_pages;
    FieldPanel* m_current = &m_fields;
    QPointer<QWidget> m_first;
    QHash<QString, QPointer<QWidget>> m_fieldControls;
    LookupEdits m_lookups;
};
