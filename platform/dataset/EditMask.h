#pragma once
// The edit masks the data modules give their fields, in the notation
// "mask;save;blank": "99999-999;0;_" (CEP), "999.999.999-99;0;_" (CPF),
// "99.999.999/9999-99;0;_" (CNPJ), "!\(99\)9999-9999;0;_" (telephone). In the mask
// 0 is a required digit, 9 an optional one, L/l a letter, A/a a letter or digit,
// C/c any character, > and < change case, \ quotes the next character, and anything
// else is a literal; save 0 keeps only the typed characters in the field, 1 the
// literals as well; blank is the character shown in empty places. Converted into a
// Qt input mask for the line edit, and back from what it shows into the field's
// value; printed reports lay a stored value into the mask with formatText. A leading
// ! puts the places a short value leaves empty at the start instead of the end.
// Value type; never throws.

#include <QString>
#include <QVector>

class EditMask final
{
public:
    EditMask() = default;
    explicit EditMask(const QString& mask);

    bool isEmpty() const { return m_positions.isEmpty(); }
    // For QLineEdit::setInputMask.
    const QString& inputMask() const { return m_inputMask; }
    bool saveLiterals() const { return m_saveLiterals; }
    QChar blank() const { return m_blank; }

    // The field's value from the edit's display text: the typed characters (and the
    // literals, when saved); empty when nothing was typed.
    QString valueFromDisplay(const QString& display) const;

    // The stored value as the mask shows it: "01310100" in "99999-999;0;_" prints
    // "01310-100". Places the value does not fill show the blank character; an empty
    // value stays empty, and a value saved with its literals is shown as it is.
    QString formatText(const QString& value) const;

private:
    enum class Case : char { Keep, Upper, Lower };
    struct Slot {
        bool input;
        QChar literal;
        Case letterCase;
    };

    QString m_inputMask;
    QVector<bool> m_positions; // true where the user types
    QVector<Slot> m_slots;
    bool m_blanksFirst = false;
    bool m_saveLiterals = true;
    QChar m_blank = QLatin1Char('_');
};

// EditMask(mask).formatText(value), for one-off texts.
QString FormatMaskText(const QString& mask, const QString& value);

// The masks of Brazilian documents, with the literals left out of the field.
inline const char* const MaskCpf = "999.999.999-99;0;_";
inline const char* const MaskCnpj = "99.999.999/9999-99;0;_";
inline const char* const MaskCep = "99999-999;0;_";
inline const char* const MaskPhone = "!\\(99\\)9999-9999;0;_";
inline const char* const MaskMobile = "!\\(99\\)99999-9999;0;_";
