#pragma once

#include <QAbstractButton>

// A suggestion chip: its text at 12 on a faint capsule, borderless.
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &texto, QWidget *padre = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
};
