/*
 * Turns a stored list position into a scale model and a model into its name; the list's order must
 * match the enum's values, since both directions cast between them.
 */
#include "platform/devices/scale/ScaleModel.h"

const QStringList& ScaleModelList()
{
    static const QStringList list{QStringLiteral("Nenhuma"), QStringLiteral("Filizola"), QStringLiteral("Toledo")};
    return list;
}

std::optional<ScaleModel> ScaleModelAt(int position)
{
    if (position <= 0)
        return ScaleModel::None;
    if (position >= ScaleModelList().size())
        return std::nullopt;
    return ScaleModel(position);
}

QString ScaleModelName(ScaleModel model)
{
    return ScaleModelList().value(int(model));
}
