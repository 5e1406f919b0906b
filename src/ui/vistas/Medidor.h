#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class BarraFina;

// A labelled gauge: a small label with its symbol, the value in large type,
// an optional proportion bar and an optional footnote. It sets no frame or
// margin of its own; the caller places it.
class Medidor : public QWidget
{
    Q_OBJECT
public:
    // An invalid colour means the accent colour.
    Medidor(const QString &icono, const QString &titulo, const QString &texto,
            std::optional<double> proporcion = std::nullopt, const QColor &color = {},
            const std::optional<QString> &pie = std::nullopt, QWidget *padre = nullptr);

    QString icono() const;
    QString titulo() const;
    QString texto() const;
    std::optional<double> proporcion() const;
    QColor color() const;
    std::optional<QString> pie() const;

    void setIcono(const QString &icono);
    void setTitulo(const QString &titulo);
    void setTexto(const QString &texto);
    // Values outside 0 to 1 show an empty or a full bar; nothing hides the bar.
    void setProporcion(std::optional<double> proporcion);
    void setColor(const QColor &color);
    void setPie(const std::optional<QString> &pie);

protected:
    void changeEvent(QEvent *evento) override;

private:
    void pintarIcono();

    QString nombreIcono;
    std::optional<double> valor;
    QColor tinta;
    std::optional<QString> textoPie;
    QLabel *simbolo;
    QLabel *etiqueta;
    QLabel *cifra;
    BarraFina *barra;
    QLabel *nota;
};
