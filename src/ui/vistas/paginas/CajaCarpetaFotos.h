#pragma once

#include <QWidget>

class Modelo;
class QLabel;
class QPushButton;

// Where this iPhone's photos are kept on the computer, with the buttons to
// choose another folder or to go back to the usual one. Every tool of the
// photos page works on the folder shown here.
class CajaCarpetaFotos : public QWidget
{
    Q_OBJECT
public:
    explicit CajaCarpetaFotos(Modelo &m, QWidget *padre = nullptr);

    // The folder as shown, the home folder written as "~".
    QString rutaMostrada() const;
    // The home folder's path replaced by "~" wherever it stands.
    static QString abreviar(const QString &ruta, const QString &home);

    static constexpr qreal radio = 10;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    void repasar();
    void cambiar();

    Modelo &m;
    QLabel *ruta;
    QPushButton *porDefecto;
};
