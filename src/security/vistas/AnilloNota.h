#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// The security score as a ring: a faint full circle, the share of it the
// score covers from the top clockwise, and the score with "de 100" inside.
class AnilloNota : public QWidget
{
    Q_OBJECT
public:
    explicit AnilloNota(std::optional<qint64> nota, QWidget *padre = nullptr);

    std::optional<qint64> nota() const { return valor; }
    // The covered share, 0 to 1: scores above 100 fill the ring, below 0 leave it empty.
    double fraccion() const;

    // Green above 84, amber from 60, red below and with no score.
    static QColor color(std::optional<qint64> nota);

    static constexpr int lado = 130;
    static constexpr qreal grosor = 14;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    std::optional<qint64> valor;
};
