#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A warning strip across the full width: a warning sign and the text, both in
// the strip's colour, on a pale rounded background of that same colour.
class TiraAviso : public QWidget
{
    Q_OBJECT
public:
    explicit TiraAviso(const QString &texto, QWidget *padre = nullptr);
    TiraAviso(const QString &texto, const QColor &color, QWidget *padre = nullptr);

    QString texto() const;
    QColor color() const;
    void setTexto(const QString &texto);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QColor tinta;
    QLabel *etiqueta;
};
