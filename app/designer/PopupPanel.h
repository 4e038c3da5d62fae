#pragma once
// The small panel that the colour and line-style pickers of the designer window open under
// their button: the button face colour with a raised outer edge. Its cells are created each time
// it opens and destroyed when it closes.
#include <QWidget>

class TPopupPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPopupPanel(QWidget* Parent = nullptr);
    // Destroys every cell.
    void ClearCells();
    // Destroys the cells; never from inside a cell's click.
    void PurgeCells();

protected:
    void paintEvent(QPaintEvent* Event) override;
};
