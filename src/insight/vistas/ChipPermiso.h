#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// A permission's symbol and text in a small capsule. A sensitive label is
// drawn in orange; an active chip is filled with the accent, in white. With an
// action the chip is a button that runs it; without one it only shows.
class ChipPermiso : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ChipPermiso(const QString &permiso, bool activo = false, std::function<void()> accion = {},
                         QWidget *padre = nullptr);

    const QString &permiso() const { return texto; }
    bool activo() const { return estaActivo; }
    void ponerActivo(bool activo);

    // What the chip draws, as the tests and the sheet read it.
    bool delicado() const;
    QString simbolo() const;
    QColor colorTexto() const;
    QColor colorFondo() const;
    QFont fuenteTexto() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int margenX = 9;
    static constexpr int margenY = 4;
    static constexpr int separacion = 5;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QString texto;
    bool estaActivo;
    std::function<void()> accion;
};
