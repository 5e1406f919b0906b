#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

// Sets its items from left to right at their own size and starts a new line
// below as soon as the next one would pass the right edge, the way words fill
// a paragraph. A line is as high as its tallest item; items hang from its top.
// The first item of a line never moves down, however wide: it overhangs.
class FlujoSimple : public QLayout
{
public:
    explicit FlujoSimple(QWidget *padre = nullptr, int espacio = 6);
    ~FlujoSimple() override;

    // The width measured against when none is offered.
    static constexpr int anchoSinPropuesta = 600;

    // The size wanted by items of these sizes under the offered width: always
    // that width, and the lines' heights with the gap between them.
    static QSize medir(const QList<QSize> &tamanos, std::optional<int> ancho, int espacio);
    // Where each item goes inside `zona`, in order, at its own size.
    static QList<QRect> colocar(const QList<QSize> &tamanos, const QRect &zona, int espacio);

    int espacio() const { return hueco; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int indice) const override;
    QLayoutItem *takeAt(int indice) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &zona) override;

private:
    QList<QSize> tamanos() const;

    QList<QLayoutItem *> elementos;
    int hueco;
};
