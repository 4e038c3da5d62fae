#pragma once
// The states an owner-drawn item (menu item, list or combo box item) is drawn in.
#include <QFlags>

enum TOwnerDrawStateFlag {
    odSelected = 0x1,
    odGrayed = 0x2,
    odDisabled = 0x4,
    odChecked = 0x8,
    odFocused = 0x10,
    odDefault = 0x20,
    odHotLight = 0x40,
    odInactive = 0x80,
    odNoAccel = 0x100,
    odNoFocusRect = 0x200,
    odReserved1 = 0x400,
    odReserved2 = 0x800,
    odComboBoxEdit = 0x1000
};
Q_DECLARE_FLAGS(TOwnerDrawState, TOwnerDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOwnerDrawState)
