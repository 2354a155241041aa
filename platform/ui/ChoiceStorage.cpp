/*
 * Translates between a field's stored value and a list index, in both directions, by the storage
 * kind. Missing matches become -1 one way and an invalid QVariant for an index outside the items
 * the other way.
 */
#include "platform/ui/ChoiceStorage.h"

#include "platform/dataset/DataField.h"

int ChoiceStorage::indexOf(const DataField* field, const QStringList& items) const
{
    if (!field || field->isNull())
        return -1;
    switch (kind) {
    case Position: {
        bool ok = false;
        const int i = field->asString().trimmed().toInt(&ok);
        return ok && i >= 0 && i < items.size() ? i : -1;
    }
    case Text:
        // Unlike the other kinds, the text must match exactly, blanks included.
        return int(items.indexOf(field->asString()));
    case Values: {
        const QString v = field->asString().trimmed();
        // Stops at the shorter list; among duplicate values the first wins.
        for (qsizetype i = 0; i < values.size() && i < items.size(); ++i)
            if (values[i].trimmed() == v)
                return int(i);
        return -1;
    }
    }
    return -1;
}

QVariant ChoiceStorage::valueFor(int index, const QStringList& items) const
{
    if (index < 0 || index >= items.size())
        return {};
    switch (kind) {
    case Position: return index;
    case Text: return items[index];
    case Values: return values.value(index);
    }
    return {};
}
