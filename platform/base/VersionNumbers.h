#pragma once
// Program versions "major.minor.release.build" read as four numbers, so that texts
// written differently ("1.4.5.0", "1.4.5.00") name the same version. Pure functions;
// never throw.

#include <QString>

#include <array>
#include <optional>

using VersionNumbers = std::array<int, 4>;

// "1.4.5.00" -> {1, 4, 5, 0}; nullopt unless the text is four dot-separated numbers.
std::optional<VersionNumbers> ParseVersion(const QString& text);

// True when both texts are versions and name the same numbers.
bool SameVersion(const QString& a, const QString& b);
