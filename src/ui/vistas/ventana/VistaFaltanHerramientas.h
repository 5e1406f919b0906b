#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// Shown in place of every section while a tool family the application drives
// is missing: which ones, and whom to ask. Tools are looked up once per
// process, so there is nothing to retry from here.
class VistaFaltanHerramientas : public QWidget
{
    Q_OBJECT
public:
    explicit VistaFaltanHerramientas(const QStringList &falta, QWidget *padre = nullptr);

    QStringList falta() const { return nombres; }
    void ponerFalta(const QStringList &falta);

    static QString explicacion(const QStringList &falta);

private:
    QStringList nombres;
    QLabel *texto;
};
