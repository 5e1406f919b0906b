#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// Shown in place of every section while a tool family the application drives
// is missing: which ones, and how to install them. Tools are looked up once per
// process, so there is nothing to retry from here: the page gives the
// commands that install them, and the app is opened again afterwards.
class VistaFaltanHerramientas : public QWidget
{
    Q_OBJECT
public:
    explicit VistaFaltanHerramientas(const QStringList &falta, QWidget *padre = nullptr);

    QStringList falta() const { return nombres; }
    void ponerFalta(const QStringList &falta);

    static QString explicacion(const QStringList &falta);
    // The terminal commands that install what is missing, one a line.
    static QStringList instalar(const QStringList &falta);

private:
    QStringList nombres;
    QLabel *texto;
    QLabel *consejo;
    QLabel *ordenes;
};
