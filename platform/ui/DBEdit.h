#pragma once
// Line edit bound to a field: shows the field's text, writes every change back (a
// browsing dataset goes into Edit on the first key), takes the field's length as its
// limit, and can lay an edit mask over the text (CPF, CNPJ, CEP, telephone; see
// EditMask), force upper or lower case, or hide what is typed. Read-only while the
// dataset is closed or the field cannot change. Owned by its parent.

#include "platform/dataset/EditMask.h"
#include "platform/ui/FieldDataLink.h"

#include <QLineEdit>

class DBEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class CharCase { Normal, Upper, Lower };

    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    void setFieldReadOnly(bool on) { m_link->setReadOnly(on); }

    // "" removes the mask.
    void setEditMask(const QString& mask);
    const EditMask& editMask() const { return m_mask; }
    void setCharCase(CharCase c);
    // At most `n` characters (0: as many as the field holds), for fields wider than
    // what may be typed into them.
    void setCharLimit(int n);
    // Shows "*" for every character (passwords).
    void setPasswordChar(bool on) { setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void userEdited(const QString& text);

    FieldDataLink* m_link;
    EditMask m_mask;
    CharCase m_case = CharCase::Normal;
    int m_charLimit = 0;
    bool m_showing = false;
};
