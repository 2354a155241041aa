/*
 * Tells whether a field type is numeric or a blob; types not listed, such as Unknown and Boolean,
 * are neither.
 */
#include "platform/dataset/FieldDef.h"

bool IsNumericType(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Money:
        return true;
    default:
        return false;
    }
}

bool IsBlobType(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::Blob;
}
