#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QGraphicsDropShadowEffect;

// The big tile that starts nearly every operation of the pages: a symbol, a
// title and a caption on a rounded card with a soft shadow that deepens while
// the pointer is over it. A click calls the action at once; any confirmation
// is the action's business.
class BotonGrande : public QAbstractButton
{
    Q_OBJECT
public:
    BotonGrande(const QString &icono, const QString &titulo, const QString &pie,
                std::function<void()> accion, QWidget *padre = nullptr);
    BotonGrande(const QString &icono, const QString &titulo, const QString &pie, bool peligroso,
                std::function<void()> accion, QWidget *padre = nullptr);

    QString icono() const;
    QString titulo() const;
    QString pie() const;
    bool peligroso() const;
    bool encima() const;
    // Some of the title or the caption ends in "…" at the tile's width.
    bool recortado() const;

    void setIcono(const QString &icono);
    void setTitulo(const QString &titulo);
    void setPie(const QString &pie);
    void setPeligroso(bool peligroso);
    void setAccion(std::function<void()> accion);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int ancho) const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
    void enterEvent(QEnterEvent *evento) override;
    void leaveEvent(QEvent *evento) override;
    void changeEvent(QEvent *evento) override;
    void focusInEvent(QFocusEvent *evento) override;
    void focusOutEvent(QFocusEvent *evento) override;

private:
    struct Dibujo;
    Dibujo medir(int ancho) const;
    void ponerEncima(bool valor);
    void cambiarTextos();

    QString nombreIcono;
    QString textoPie;
    bool esPeligroso = false;
    bool estaEncima = false;
    bool anilloDeFoco = false;
    std::function<void()> accionAlPulsar;
    QPointer<QGraphicsDropShadowEffect> sombra;
};
