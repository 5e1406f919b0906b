#pragma once

#include "insight/AppConPermisos.h"

#include <QWidget>

#include <functional>

class FlujoChips;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The card of one app of the permissions report. Its header (icon, name,
// tracking warning, count of the strongest permissions, chevron) opens and
// closes it; under it stand the app's permissions as chips (six at most while
// closed); open, it adds the advertising servers and the bundle identifier.
class FilaApp : public QWidget
{
    Q_OBJECT
public:
    FilaApp(AppConPermisos app, const QString &carpetaIconos, bool abierta, std::function<void()> alPulsar,
            QWidget *padre = nullptr);

    const AppConPermisos &app() const { return datos; }
    bool abierta() const { return estaAbierta; }
    void ponerAbierta(bool abierta);

    // The tracking line, or empty when the app does not track.
    QString textoRastreo() const;
    // Orange outline: four or more of the engine's sensitive permissions.
    bool conBorde() const { return datos.delicados.size() >= 4; }

    static constexpr int chipsCerrada = 6;
    static constexpr qreal radio = 11;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QWidget *cabecera(const QString &carpetaIconos);
    void rehacerCuerpo();

    AppConPermisos datos;
    bool estaAbierta;
    std::function<void()> alPulsar;
    QLabel *chevron = nullptr;
    QWidget *cuerpo = nullptr;
    QVBoxLayout *columna = nullptr;
};
