#pragma once

#include <QLabel>

// One line of plain text that gives up part of itself, marked with "…", when
// its row is narrower than the text: it asks for the whole text's width but
// takes any width down to the mark alone, so a long name never widens a page.
// `modo` says which part goes: the end, or the middle when both ends matter.
class LineaRecortada : public QLabel
{
    Q_OBJECT
public:
    explicit LineaRecortada(Qt::TextElideMode modo = Qt::ElideRight, QWidget *padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether the text does not fit the current width.
    bool recortada() const;
    // The text as drawn at the current width.
    QString visible() const;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    Qt::TextElideMode modo;
};
