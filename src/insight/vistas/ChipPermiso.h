#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

class QPainter;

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
    QColor colorTexto() const { return colorTexto(texto, estaActivo); }
    QColor colorFondo() const { return colorFondo(texto, estaActivo); }
    QFont fuenteTexto() const { return fuenteTexto(texto); }
    static QColor colorTexto(const QString &permiso, bool activo);
    static QColor colorFondo(const QString &permiso, bool activo);
    static QFont fuenteTexto(const QString &permiso);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The size and the drawing of a chip of this text, for the lists that
    // draw their chips without a widget.
    static QSize medida(const QString &permiso);
    static void pintar(QPainter &p, const QRectF &caja, const QString &permiso, bool activo, bool foco = false);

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
