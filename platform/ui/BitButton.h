#pragma once
// The forms' command button (Novo, Gravar, Sair, ...). Its Tag decides whether it
// shows when the main menu opens the form: any Tag but 0 shows it, Tag 0 hides it,
// which is how a derived form drops a button its base provides. Plain QPushButtons
// are left alone by that rule.

#include <QPushButton>

class BitButton final : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)

public:
    explicit BitButton(const QString& text, QWidget* parent = nullptr, int tag = 1);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    static constexpr int kMinimumWidth = 86;
    int m_tag;
};

// The menu's rule for a form it opens: every BitButton of the form shows when its
// Tag is not 0 and hides when it is 0.
void ShowButtonsByTag(QWidget* form);
