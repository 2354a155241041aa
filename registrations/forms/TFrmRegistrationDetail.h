#pragma once
// The dialog of a nested list of a registration's record (a supplier's accounts, a
// customer's delivery addresses): TFrmPadraoCad2 run by a RegistrationModule over one
// row of the detail dataset (a nested declaration), with a grid of the list and an
// edit panel, either on two pages ("   Dados    " and "  Consulta   ", the list shown
// while browsing) or the grid above or below the panel. The buttons and the edit panel
// follow that dataset's state (Novo, Alterar and Excluir while browsing; Gravar and
// Cancelar while a row is edited), never the other way round. Novo, Alterar,
// Gravar, Cancelar and Excluir call the module and show its answer as the
// registration windows do: a refused check focuses the control of its field and
// warns. A row posted here stays in the parent record until the parent is saved, and
// goes with the parent's cancel. Lookup fields as in TFrmRegistration.
// Owns its module. Made by the registration window for one modal showing; frees
// nothing else; UI thread only.

#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/LookupEdits.h"

#include "core/forms/TFrmPadraoCad2.h"

#include <QPointer>

class DBGrid;
class DataSource;
class QTabWidget;
struct DBGridColumn;
class RegistrationModule;
struct Outcome;
using RegistrationResult = Outcome;

class TFrmRegistrationDetail : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    enum class Layout { Pages, GridAbove, GridBelow };

    // Takes `module` (it becomes the dialog's child). The edit controls go on the edit
    // panel, which is enabled only while a row is edited.
    TFrmRegistrationDetail(RegistrationModule* module, Layout layout, QWidget* parent = nullptr);
    ~TFrmRegistrationDetail() override;

    RegistrationModule* module() const { return m_module; }
    DataSource* dataSource() const { return m_source; }
    FieldPanel& fields() { return m_fields; }
    QWidget* editPanel() const { return m_fields.panel(); }

    QTabWidget* PageControl1 = nullptr; // Pages: tbRegistration and tbSearch
    QWidget* tbRegistration = nullptr;
    QWidget* tbSearch = nullptr;
    DBGrid* DBGrid1;

    void setGridColumns(const QList<DBGridColumn>& columns);

    void setFirstControl(QWidget* control) { m_first = control; }
    void addLookupField(DBEdit* edit, QPushButton* button = nullptr) { m_lookups.add(edit, button); }
    // A lookup row on the edit panel, as TFrmRegistration::addLookupRow.
    LookupRow addLookupRow(const QString& editName, const QString& label, const QString& field, const QString& buttonName,
                           const QList<QPair<QString, QString>>& shown, int row)
    {
        return m_lookups.addRow(m_fields, editName, label, field, buttonName, shown, row);
    }
    // Closing is refused with "A operação deve ser encerrada!" while a row is edited.
    void setRefuseCloseWhileEditing(bool on) { m_refuseClose = on; }

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    virtual void btnSairClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    // After a row was posted, and after an edit was cancelled; the base does nothing.
    virtual void AfterPost();
    virtual void AfterCancel();
    void showResult(const RegistrationResult& result);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // Pages: the list, or the edit panel.
    void showList();
    void showEditPanel();

private:
    QWidget* buildLayout(Layout layout);
    void applyState();
    bool mayClose();

    RegistrationModule* m_module;
    DataSource* m_source;
    QWidget* m_panel;
    FieldPanel m_fields;
    LookupEdits m_lookups;
    QPointer<QWidget> m_first;
    bool m_refuseClose = false;
};
