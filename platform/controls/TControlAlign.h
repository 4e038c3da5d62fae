#pragma once
// Docking of controls to an edge of their parent, as forms lay out panels, splitters and tool
// bars: each child names its edge (Align); RealignControls stacks the children of a parent
// against its edges in child order (top, then bottom, left, right) and gives what remains to the
// client-aligned ones.
#include <QWidget>

enum TAlign : quint8 { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

TAlign ControlAlign(const QWidget* Control);
void SetControlAlign(QWidget* Control, TAlign Value);
// Lays out the aligned visible children of Parent; nothing while alignment is disabled.
void RealignControls(QWidget* Parent);
// Switches the alignment of Parent's children off and on again (on realigns at once).
void DisableAlign(QWidget* Parent);
void EnableAlign(QWidget* Parent);
