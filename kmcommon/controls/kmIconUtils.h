#pragma once
// Icon helpers.
#include <QPoint>

class QIcon;

// The pixel size of an icon's largest picture (X width, Y height); (0, 0) for a null icon.
QPoint GetIconSize(const QIcon& Icon);
