#pragma once

#include <QWidget>

class Interruptor;
class QLabel;

// The row of every setting switch: the title over its caption on the left,
// the switch on the right. Clicking the texts flips the switch too.
class FilaInterruptor : public QWidget
{
    Q_OBJECT
public:
    FilaInterruptor(const QString &titulo, const QString &pie, QWidget *padre = nullptr);

    Interruptor *interruptor() const { return boton; }
    bool encendido() const;
    // Moves the switch without telling anyone: for the program's own
    // corrections after it has already acted on them.
    void ponerCallado(bool encendido);

    QString titulo() const;
    QString pie() const;
    void ponerPie(const QString &pie);

Q_SIGNALS:
    // Every change of the switch's position, by the person or by the program.
    void conmutado(bool encendido);

protected:
    void mouseReleaseEvent(QMouseEvent *evento) override;

private:
    QLabel *textoTitulo;
    QLabel *textoPie;
    Interruptor *boton;
};
