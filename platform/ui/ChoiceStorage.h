#pragma once
// How a list control (radio group, combo) keeps its choice in the field, fixed per
// column: the position in the list (0, 1, 2...), the text of the item, or a value of
// a parallel list (short codes such as "DC"/"SI"/"LR"). A field value that matches no
// item shows no choice. Value type.

#include <QString>
#include <QStringList>
#include <QVariant>

class DataField;

struct ChoiceStorage {
    enum Kind { Position, Text, Values };
    Kind kind = Text;
    QStringList values; // for Values: one per item

    // The item the field's value names, -1 for none.
    int indexOf(const DataField* field, const QStringList& items) const;
    // What the field gets for item `index`.
    QVariant valueFor(int index, const QStringList& items) const;
};
