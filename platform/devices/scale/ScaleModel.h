#pragma once
// The scale models a terminal can name, numbered as PST_MODELBALANCE stores them
// (the position in the terminal form's list), and that list. Nothing here throws.

#include <QStringList>

#include <optional>

enum class ScaleModel : int { None = 0, Filizola = 1, Toledo = 2 };

// "Nenhuma", "Filizola", "Toledo".
const QStringList& ScaleModelList();

// The model stored at `position`; 0 or less is no scale (ScaleModel::None);
// nullopt for a position past the list.
std::optional<ScaleModel> ScaleModelAt(int position);

QString ScaleModelName(ScaleModel model);
